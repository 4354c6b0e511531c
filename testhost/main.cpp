// fxhost.exe: drives a plug-in DLL from the command line as a host would.
//   fxhost validate [DLL]   load, resolve the exports, initialise, assign, shut down
#include <cstdio>
#include <cstring>
#include <string>

#include "host/messages.h"
#include "testhost/fxhost.h"

namespace {

int usage() {
    fprintf(stderr, "usage: fxhost validate [DLL]\n");
    return 2;
}

int validate(const std::string& path) {
    FxHost host;
    if (!host.load(path)) {
        fprintf(stderr, "fxhost: cannot load %s or resolve its exports by ordinal\n", path.c_str());
        return 1;
    }
    const char* name = host.init();
    printf("name: %s\n", name);
    host.send(kMsgAssign, 0, 1);
    printf("assignment: %d\n", host.block().resultIndex);
    host.shutdown();
    printf("shut down\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command == "validate") return validate(argc > 2 ? argv[2] : FxHost::defaultPluginPath());
    return usage();
}
