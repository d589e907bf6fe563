#pragma once

namespace zorvan {

// Registers the four weights of the application font "Outfit" and the rank
// numeral font "MPLUSRounded1c" (900) from the module's resources and makes
// "Outfit" the application's default font; once per
// process, later calls do nothing. False when a weight could not be loaded
// (the platform's default font then stands in for it).
bool registerAppFonts();

} // namespace zorvan
