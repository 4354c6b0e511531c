// What a host sees of the module's boundary: name, exports, stack, threads.
#include "blackbox/blackbox.h"
#include "tests/support/callstack.h"

#include <tlhelp32.h>

#include <cstring>

namespace {
// Takes a snapshot of every thread in the system, because TH32CS_SNAPTHREAD ignores the process id
// it is given, and counts those whose owner is this process.
int threadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    // Thread32First fails unless dwSize is set beforehand; the count would then stay 0.
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

extern "C" uint32_t __cdecl cdeclTwice(uint32_t x) { return 2 * x; }
extern "C" uint32_t __stdcall stdcallTwice(uint32_t x) { return 2 * x; }
}  // namespace

// The stack helper tells the two conventions apart, so that the exports' test
// below also proves them __stdcall.
TEST(MisalignedStack, HelperSeesWhetherTheCalleePoppedItsArguments) {
    // `popped` is the number of argument bytes the callee removes itself: none under __cdecl, 4
    // for the one argument under __stdcall.
    const struct {
        const char* name;
        const void* function;
        uint32_t popped;
    } cases[] = {{"cdecl", reinterpret_cast<const void*>(&cdeclTwice), 0},
                 {"stdcall", reinterpret_cast<const void*>(&stdcallTwice), 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t argv[] = {21};
        // Neither convention yields 99, so a helper that never wrote the count would fail both
        // cases.
        uint32_t popped = 99;
        EXPECT_EQ(callWithMisalignedStack(c.function, 4, 1, argv, &popped), 42u);
        EXPECT_EQ(popped, c.popped);
    }
}

TEST_F(PluginTest, InitReturnsTheDisplayNameAndLeavesTheRestOfTheNameField) {
    const uint8_t* bytes = host.blockBytes();
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(name), bytes + 156);
    EXPECT_EQ(memcmp(name, "Calvore Lumenwick", 18), 0);  // 17 characters and the NUL
    // Bytes 174 to 203, the rest of the 48-byte field, must still hold the fill: the name is
    // written without padding.
    for (int k = 156 + 18; k < 156 + 48; ++k) EXPECT_EQ(bytes[k], FxHost::kUnusedFill) << k;
}

TEST_F(PluginTest, ExportsResolveByNameAndOrdinalAlike) {
    const struct {
        const char* name;
        int ordinal;
    } exports[] = {{"FxInit", 10}, {"FxMainHandler", 20}, {"FxProcessBuffer", 30}, {"FxChangePosition", 40}};
    for (const auto& e : exports) {
        FARPROC byName = GetProcAddress(host.module(), e.name);
        EXPECT_NE(byName, nullptr) << e.name;
        // MAKEINTRESOURCEA puts the ordinal where the name pointer goes. Two failed lookups would
        // compare equal, which is why the null check stands before this one.
        EXPECT_EQ(byName, GetProcAddress(host.module(), MAKEINTRESOURCEA(e.ordinal))) << e.name;
    }
}

// A 32-bit host may call with a stack aligned to 4 bytes only: every export
// must then do exactly what it does from an aligned stack, SSE paths included,
// and pop its own arguments as __stdcall does.
TEST(MisalignedStack, ExportsBehaveAsFromAnAlignedStack) {
    const std::vector<int32_t> input = stereoSine(4096, 440.0);
    std::vector<int32_t> reference;
    // The aligned run, 0, has to come first: its output is the reference for the other three.
    for (uint32_t misalign : {0u, 4u, 8u, 12u}) {
        SCOPED_TRACE(misalign);
        FxHost host;
        ASSERT_TRUE(host.load());
        FxHostBlock& b = host.block();
        // Calls an export through the stack helper and checks that it popped 4 bytes for each
        // argument, so 0 for FxChangePosition, which takes none.
        auto call = [&](const void* fn, std::initializer_list<uint32_t> args) {
            std::vector<uint32_t> argv(args);
            uint32_t popped = 0;
            const uint32_t result =
                callWithMisalignedStack(fn, misalign, static_cast<uint32_t>(argv.size()), argv.data(), &popped);
            EXPECT_EQ(popped, 4 * argv.size()) << fn;
            return result;
        };
        // The handler receives only the code on the stack; its arguments travel in the host block
        // and must be stored there before the call.
        auto message = [&](int32_t code, int32_t a, int32_t bArg = 0, int32_t c = 0, int32_t e = 0) {
            b.argA = a;
            b.argB = bArg;
            b.argC = c;
            b.argE = e;
            call(reinterpret_cast<const void*>(host.fxMainHandler), {static_cast<uint32_t>(code)});
        };
        const uint32_t nameAddress = call(reinterpret_cast<const void*>(host.fxInit),
                                          {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&b))});
        EXPECT_EQ(nameAddress, reinterpret_cast<uintptr_t>(b.pluginName));
        message(kMsgAssign, 0, 7);
        message(kMsgApplyLiveParam, 0, 7, 3, 13000);  // tempo 130 %
        message(kMsgApplyLiveParam, 0, 7, 1, 15);     // +3 semitones
        message(kMsgStartProcessing, 0);

        std::vector<int32_t> output;
        std::vector<int32_t> buffer(kHostBufferBytes / 4);
        for (int k = 0; k < 12; ++k) {
            // The buffer is processed in place, so the last round's output has to be replaced by
            // the input each time.
            std::copy(input.begin(), input.end(), buffer.begin());
            // In and out: 4096 frames of 8 bytes make 32768 going in, and after the call the field
            // gives the bytes that came back.
            b.bufferBytes = static_cast<int32_t>(input.size() * 4);
            call(reinterpret_cast<const void*>(host.fxProcessBuffer),
                 {0u, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data()))});
            output.insert(output.end(), buffer.begin(), buffer.begin() + b.bufferBytes / 4);
        }
        b.position = 1234;
        call(reinterpret_cast<const void*>(host.fxChangePosition), {});
        message(kMsgShutdown, 0);
        host.unload();

        // Guards the comparison against outputs that match only because they are empty. The size
        // counts samples, so the bound is 16384 frames of the 49152 fed.
        EXPECT_GT(output.size(), 8u * 4096u);
        if (misalign == 0)
            reference = output;
        else
            EXPECT_TRUE(output == reference);
    }
}

TEST(Shutdown, EndsTheModulesOwnThreadBeforeItReturns) {
    FxHost host;
    ASSERT_TRUE(host.load());
    // Counted after the load, so that only what init starts shows up as the difference.
    const int before = threadsOfThisProcess();
    host.init();
    EXPECT_EQ(threadsOfThisProcess(), before + 1);  // the tracking thread, suspended
    host.shutdown();
    // No wait comes before this count, so a thread still winding down when shutdown returns fails
    // the test.
    EXPECT_EQ(threadsOfThisProcess(), before);
}
