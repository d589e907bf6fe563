//!HOOK MAIN
//!BIND HOOKED
//!DESC artcnn/ArtCNN_C4F32_DS.glsl
vec4 hook() { return HOOKED_texOff(0); }
