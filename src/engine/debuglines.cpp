// The debug console's lines, cut from the received bytes without losing or adding any.
#include "engine/reception.h"

void AssembleConsoleLines(const BYTE* pChunk, int n, BYTE* debugBuffer, WORD& lineLength,
                          const std::function<void(const BYTE* pLine, int nLength)>& deliver)
{
    for (int i = 0; i < n; i++) {
        debugBuffer[lineLength++] = pChunk[i];
        BOOL bLineEnd = lineLength >= 3 && debugBuffer[lineLength - 2] == 0x0D && debugBuffer[lineLength - 1] == 0x0A;
        if (bLineEnd || lineLength >= 100) {
            deliver(debugBuffer, lineLength);
            lineLength = 0;
        }
    }
}
