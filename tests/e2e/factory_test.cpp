// Reads the built bundle's VST3 factory directly, the way a host scans it.
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace
{
using GetFactory = Steinberg::IPluginFactory* (*) ();
using EntryFunction = bool (*) (void*);
using ExitFunction = bool (*)();

// Path of the shared library inside the built bundle for 64-bit Linux; the bundle's folder comes
// from the build as KLONKAR_VST3_BUNDLE.
std::string binaryPath()
{
    return std::string (KLONKAR_VST3_BUNDLE) + "/Contents/x86_64-linux/Klonkar.so";
}

// Each test loads the library afresh, runs its module entry and asks it for the factory; TearDown
// undoes these steps.
class Factory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here and not at a
        // later call.
        library = dlopen (binaryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();

        auto entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
        // Kept in a member so that TearDown can call it even when a later assertion ends SetUp
        // early.
        exitModule = reinterpret_cast<ExitFunction> (dlsym (library, "ModuleExit"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        ASSERT_NE (entry, nullptr);
        ASSERT_NE (exitModule, nullptr);
        ASSERT_NE (getFactory, nullptr);
        // The module entry has to succeed before the factory is asked for.
        ASSERT_TRUE (entry (library));

        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    // Undoes SetUp in reverse order: factory, then module exit, then unload, each only for what
    // SetUp got.
    void TearDown() override
    {
        if (factory != nullptr)
            factory->release();

        if (exitModule != nullptr)
            exitModule();

        if (library != nullptr)
            dlclose (library);
    }

    void* library = nullptr;
    ExitFunction exitModule = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};
} // namespace

TEST_F (Factory, DescribesTwoKlonkarClasses)
{
    Steinberg::PFactoryInfo info{};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "TORVU AUDIO");

    // Only IPluginFactory2 gives the class details (subcategories, vendor, version, SDK version)
    // checked below.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    ASSERT_EQ (factory2->countClasses(), 2);
    const char* categories[]{ "Audio Module Class", "Component Controller Class" };

    // Class 0 has to be the processor and class 1 the controller.
    for (Steinberg::int32 i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo2 c{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        EXPECT_STREQ (c.name, "Klonkar");
        EXPECT_STREQ (c.category, categories[i]);
        EXPECT_STREQ (c.subCategories, "Instrument|Synth");
        EXPECT_STREQ (c.vendor, "TORVU AUDIO");
        EXPECT_STREQ (c.version, "0.1.0");
        EXPECT_STREQ (c.sdkVersion, "VST 3.7.12");

        // Class IDs are built from the manufacturer and plug-in codes, not from a VST2 ID.
        EXPECT_EQ (std::memcmp (c.cid + 8, "TrvoKlnk", 8), 0);
    }

    factory2->release();
}
