#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <array>

class Messenger;

// No configuration file of the program comes near this size: a larger one
// is not read, and its reader answers as for an unreadable file.
inline constexpr qint64 ConfigFileLimit = 1024 * 1024;

// The constants that scramble "Login.cfg". They are a key of the installation:
// read from the installation settings, with the program's own defaults.
struct LoginScramble
{
    quint8 shift = 0;              // subtracted from every byte when reading
    int a = 0;                     // (w + a) / p - b
    double b = 0.0;
    QList<QPair<int, int>> pairs;  // 0-based positions swapped between the arrays

    static LoginScramble defaults();
    static LoginScramble fromSettings(const QString &appPath);
};

// First line of "ServerName.txt" (any case of the name) in appPath, as read.
// Empty: the message is shown through messenger and termination is requested.
QString ReadServerName(const QString &appPath, Messenger &messenger);

// Output and spreadsheet folders from "Config.cfg"; both empty without the
// file. A relative folder is taken inside the program's folder.
void ReadConfigCfg(const QString &appPath, QString &OutPutPath, QString &ExcelPath);

// Server login and password from "Login.cfg". Both empty: the message is shown
// and termination is requested. Returns false in that case.
bool ReadLoginCfg(const QString &appPath, QString &login, QString &password, Messenger &messenger);

QString DecodeLoginText(const std::array<qint32, 50> &entries, const LoginScramble &scramble);

// The 400 bytes of a "Login.cfg" for login and password; empty with *error set
// when a text cannot be represented (too long, outside code page 1256).
QByteArray EncodeLoginCfg(const QString &login, const QString &password,
                          const LoginScramble &scramble, QString *error);
// Writes the file with mode 0600 under a temporary name, then renames it.
bool WriteLoginCfg(const QString &filePath, const QString &login, const QString &password,
                   const LoginScramble &scramble, QString *error);

// The first of the program's folder, its ServerName.txt, Login.cfg,
// varskad.ini and Config.cfg that a user other than this account and root
// can change (owned by another user, or writable by group or others), or a
// Login.cfg that group or others can read, as ssh refuses a key with loose
// modes: what such a file says (the server, the login, the folders written
// in) is not trusted. Empty when none is; a missing file is its reader's
// concern.
QString LooseProgramFile(const QString &appPath);
// The message that refuses the start for it (naming the file).
QString LooseProgramFileMessage(const QString &path);

// The digest of a password stored in Users.Use04.
qint32 PasswordCode(const QString &text);
