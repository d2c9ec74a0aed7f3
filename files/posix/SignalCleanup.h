// Temporary files that SIGINT, SIGTERM and SIGHUP remove before the program ends, and stretches
// of code (a rename, the creation of a named file) that those signals wait for.
#pragma once

#include <string>

namespace files::posix {

// Remembers path for removal on a signal; returns its slot, or -1 when all slots are taken
// (the file is then left behind by a signal, as it would be without this). Call inside a Held.
int rememberForSignals(const std::string& path);
// Forgets the slot; the file is no longer removed on a signal.
void forget(int slot);

// While one lives, the three signals are held: they take effect (removing what is remembered,
// then ending the program) when the last Held ends, so a step done under it is done whole.
class Held {
public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

}  // namespace files::posix
