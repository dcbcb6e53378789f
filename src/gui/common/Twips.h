#pragma once

// Window layouts are given in twips (1440 to the inch); widgets want pixels at the
// screen's logical resolution.
int twipsToPixels(double twips);

// The screen's logical resolution that conversion uses.
double screenDotsPerInch();
