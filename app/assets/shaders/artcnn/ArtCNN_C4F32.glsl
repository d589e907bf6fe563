//!HOOK MAIN
//!BIND HOOKED
//!DESC artcnn/ArtCNN_C4F32.glsl
vec4 hook() { return HOOKED_texOff(0); }
