// The application object and its start-up.
#include "app/varnel.h"

#include "app/varneldlg.h"
#include "res/resources.h"
#include "res/templates.h"

#include <iterator>

BEGIN_MESSAGE_MAP(CVarnelApp, CWinApp)
END_MESSAGE_MAP()

CVarnelApp::CVarnelApp() {}

CVarnelApp::~CVarnelApp() {}

// The one application object; CVarnelDlg's constructor reaches it through AfxGetApp for the
// command line and the icon.
CVarnelApp theApp;

BOOL CVarnelApp::InitInstance()
{
    AfxEnableControlContainer();
    // Loads the rich edit library before any dialog that may hold such a control is created.
    AfxInitRichEdit();

    CVarnelDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // FALSE once the dialog has ended, so the framework quits instead of running a message loop
    // with no main window.
    return FALSE;
}

// Defined with the application object: whoever links the resources links the program.
const platform::ResourceSet& AppResources()
{
    // Function-local statics are built on the first call; every later call returns the same set.
    static const platform::DialogTemplate dialogs[] = {
        AboutDialogTemplate(),
        MainDialogTemplate(),
        DebugDialogTemplate(),
        TelnetDialogTemplate(),
    };
    static const platform::MenuTemplate menus[] = {MainMenuTemplate()};
    static const platform::IconTemplate icons[] = {AppIconTemplate()};
    static const platform::StringTemplate strings[] = {AboutMenuString()};
    // Each array is paired with its element count.
    static const platform::ResourceSet set = {
        dialogs, static_cast<int>(std::size(dialogs)), menus,   static_cast<int>(std::size(menus)),
        icons,   static_cast<int>(std::size(icons)),   strings, static_cast<int>(std::size(strings)),
    };
    return set;
}
