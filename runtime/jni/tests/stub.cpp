// A module with nothing in it, loaded as a copy that a run still holds.
extern "C" __declspec(dllexport) int stub() { return 0; }
