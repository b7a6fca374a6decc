// A loadable library that is not an object server: it lacks DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int QuorvexTestNotAServer() { return 42; }
