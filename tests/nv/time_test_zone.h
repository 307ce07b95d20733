// Sets the process time zone for one test and puts the previous one back afterwards.
#pragma once
#include <cstdlib>
#include <ctime>
#include <string>

class scoped_zone {
public:
    explicit scoped_zone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~scoped_zone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    scoped_zone(const scoped_zone&) = delete;
    scoped_zone& operator=(const scoped_zone&) = delete;

private:
    bool had_ = false;
    std::string old_;
};
