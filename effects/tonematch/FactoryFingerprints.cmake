# The factory fingerprints, in the order of kFactoryFingerprints
# (TonematchResources.h); the maker refuses any other list.
set(TONEMATCH_FACTORY_FINGERPRINTS
  "Default" "Dubstep 1" "Dubstep 2" "Dubstep 3" "Dubstep Snare"
  "Electro House 1" "Electro House 2" "Hands Up 1" "Hands Up 2" "Harmonics in A"
  "Loud Mids" "Minimal 1" "Minimal 2" "More Room 4 Vocs" "Noise Perfect Mst"
  "Noise Pink" "Noise White" "Swede Hihat Brill" "Trance")
