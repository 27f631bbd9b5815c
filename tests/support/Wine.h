#pragma once

// Whether the Windows build runs under Wine, where a few things of the system differ from Windows:
// Wine lets a second handle open a COM port that one already holds.
bool runsUnderWine();
