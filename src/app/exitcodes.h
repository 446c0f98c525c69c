#pragma once

// Exit statuses of the program. The unattended modes are run by jobs and
// services that only see this number, so it stays small and stable.
namespace ExitCode {
enum : int {
    Ok = 0,             // done; also a login cancelled at the start
    Failed = 1,         // the mode's work failed (zip, a copy, starting the resident instance)
    ConfigError = 2,    // ServerName.txt, Login.cfg, the connection to the server or the single-instance lock
    NoInput = 3,        // "Zip_File": the file is missing or not a regular file
    AlreadyRunning = 4, // a second interactive start was refused
    LoginRefused = 5,   // the silent login of the four-argument start failed
    NoDisplay = 6,      // a mode with windows was started without a display
    BadArguments = 7,   // an argument count that selects no mode
};
} // namespace ExitCode
