// Chooses the view for the program: headless on request, else the real window.
