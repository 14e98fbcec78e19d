// Test programs run with a Qt application object (offscreen platform for
// windows) so that queued signals, timers and database events are delivered.
#include "dbkit.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

// A test program that needs the workstation's own application object
// defines this function; the others get a plain QApplication.
__attribute__((weak)) QApplication* createTestApplication(int& argc, char** argv)
{
    return new QApplication(argc, argv);
}

namespace {

// The folder of the ICU library this process loaded with Qt, empty when it
// has none.
std::string loadedIcuFolder()
{
    std::string folder;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* slash = std::strrchr(info->dlpi_name, '/');
            if (!slash || std::strncmp(slash + 1, "libicuuc.so.", 12) != 0)
                return 0;
            static_cast<std::string*>(out)->assign(info->dlpi_name, slash);
            return 1;
        },
        &folder);
    return folder;
}

bool isIcuProbe(const char* file)
{
    return std::strncmp(file, "libicuuc.so.", 12) == 0 || std::strncmp(file, "libicui18n.so.", 14) == 0;
}

} // namespace

// Every process's first attachment makes the embedded engine look for ICU by
// trying some eighty version numbers, each name through the whole library
// search (a dozen folders and the loader's cache, mapped and unmapped each
// time). That search was most of the start-up of a database test, and every
// test runs in a process of its own. A test program already holds the ICU
// that Qt links, so the engine's guesses are looked for in that one folder:
// it finds the same library, and a guess that is not there fails at once
// with the loader's own error.
extern "C" void* dlopen(const char* file, int mode)
{
    using Open = void* (*)(const char*, int);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && isIcuProbe(file)) {
        static const std::string folder = loadedIcuFolder();
        if (!folder.empty())
            return next((folder + '/' + file).c_str(), mode);
    }
    return next(file, mode);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication* app = createTestApplication(argc, argv);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    delete app;
    return rc;
}
