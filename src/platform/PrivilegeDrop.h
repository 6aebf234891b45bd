// What a run on the real card gives up once the kernel has granted its
// ports: the ports themselves are the one thing it needs, and the
// permission for them stays with the process whatever else goes.
//
//   - every capability, from the effective, permitted, inheritable and
//     ambient sets, and from the bounding set where the process may change
//     it (CAP_SETPCAP);
//   - root started through sudo (real user root, SUDO_UID and SUDO_GID set)
//     becomes the user who ran sudo: that user's supplementary groups, then
//     the group, then the user, and root cannot be had back;
//   - root started without sudo stays root, without any capability;
//   - a program that runs with an effective user other than its real one
//     goes back to the real one;
//   - no program started later gains a privilege from a file.
#pragma once

namespace platform {

// Throws std::runtime_error with one line that names the step that failed;
// the run must then end before it touches any file.
void dropPrivileges();

// What a run on the emulated card gives up before it opens any file: it
// needs no privilege at all.
//   - a program that runs with an effective or saved user or group other
//     than the real one (a program file with the set-user-ID or
//     set-group-ID bit) goes back to the real ones, and checks that it
//     cannot have the others again;
//   - a user other than root who still holds a capability (from a file
//     capability on the program, such as the one for the real card's ports,
//     or from a set-user-ID root program file) gives up every capability,
//     from the same sets as above, and gains none from a program started
//     later; the user stays who it is.
// A run by root, and an ordinary user's, changes nothing. Throws as
// dropPrivileges() does.
void dropCapabilitiesForTheEmulatedCard();

}  // namespace platform
