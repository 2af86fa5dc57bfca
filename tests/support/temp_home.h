#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace klonkar::test
{

// Points HOME at a fresh empty folder for as long as it lives and puts the old value back afterwards. On
// Linux the framework derives the user's application-data folder, and with it the content folder and the
// theme file, from HOME each time it is asked.
class TempHome
{
public:
    TempHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;

        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/klonkar_home_XXXXXX";

        if (mkdtemp (pattern.data()) != nullptr)
        {
            path = pattern;
            setenv ("HOME", path.c_str(), 1);
        }
    }

    ~TempHome()
    {
        if (path.empty())
            return;

        if (previous.empty())
            unsetenv ("HOME");
        else
            setenv ("HOME", previous.c_str(), 1);

        juce::File (path).deleteRecursively();
    }

    TempHome (const TempHome&) = delete;
    TempHome& operator= (const TempHome&) = delete;

    bool ok() const { return !path.empty(); }
    juce::File folder() const { return juce::File (path); }

private:
    std::string previous, path;
};

} // namespace klonkar::test
