# The factory presets of "QOR Glaciate_x64", as "<category>/<name>": the pack's
# entries are "Presets/<category>/<name>.fxPreset". The preset maker refuses to
# run when its table holds another list.
set(GLACIATE_FACTORY_PRESETS
  "Textures/Frozen Pad"
  "Textures/Shimmer Cloud"
  "Textures/Dark Drone"
  "Rhythmic/Quarter Stutter"
  "Rhythmic/Offbeat Freeze"
  "Rhythmic/Broken Steps")
