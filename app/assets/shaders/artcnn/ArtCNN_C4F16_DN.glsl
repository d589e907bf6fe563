//!HOOK MAIN
//!BIND HOOKED
//!DESC artcnn/ArtCNN_C4F16_DN.glsl
vec4 hook() { return HOOKED_texOff(0); }
