// A module for the loader's tests, built in several forms (CMakeLists.txt): its entry
// point says which one it is.
#define IMAGEVCL_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef IMAGEVCL_PROBE_ANSWER
IMAGEVCL_PROBE_EXPORT const char* imagevcl_probe_answer() {
  return IMAGEVCL_PROBE_ANSWER;
}
#endif
