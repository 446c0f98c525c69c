// The client library and what it pulls in (Kerberos, LDAP, TLS: some twenty
// shared libraries) is loaded on the first call into it instead of at exec,
// so that the start to the login dialog does not wait for the dynamic linker
// to map and relocate libraries that no window before the login uses.
// Each function the program calls forwards to the library's own.
#include "platform/systemlog.h"

#include <libpq-fe.h>

#include <QtGlobal>

#include <dlfcn.h>

namespace {

// The static is initialised once, even when several threads make the first call together; the
// others wait for it. The handle is never closed, so the function pointers taken from it stay
// valid until the process ends. A null handle is never returned, since qFatal ends the program
// first.
void *Library()
{
    static void *const handle = [] {
        // RTLD_NOW makes an unresolved symbol fail here, where it is reported, and not in the
        // middle of a later call.
        void *h = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            // Copied at once: dlerror hands its message out only once, and a later dl call may
            // replace it.
            const QString why = QString::fromLocal8Bit(dlerror());
            SystemLog::error(QStringLiteral("the PostgreSQL client library cannot be loaded: ") + why);
            qFatal("the PostgreSQL client library cannot be loaded: %s", qPrintable(why));
        }
        return h;
    }();
    return handle;
}

template <typename F>
F Resolve(const char *name)
{
    // The lookup names the library's handle on purpose. A search in the global scope could find
    // the forwarder of the same name defined below, which would then call itself without end.
    void *symbol = dlsym(Library(), name);
    if (!symbol) {
        SystemLog::error(QStringLiteral("the PostgreSQL client library lacks ") + QLatin1StringView(name));
        qFatal("the PostgreSQL client library lacks %s", name);
    }
    return reinterpret_cast<F>(symbol);
}

} // namespace

// Expands to a static in each forwarder, so the lookup by name happens on that function's first
// call only. The pointer's type comes from the declaration in libpq-fe.h, so PQfinish gets a
// pointer taking PGconn * and returning nothing; dlsym itself checks no types.
#define VARSKAD_PQ(name) static const auto real = Resolve<decltype(&::name)>(#name)

extern "C" {

int PQlibVersion(void)
{
    VARSKAD_PQ(PQlibVersion);
    return real();
}

PGconn *PQconnectdbParams(const char *const *keywords, const char *const *values, int expand_dbname)
{
    VARSKAD_PQ(PQconnectdbParams);
    return real(keywords, values, expand_dbname);
}

void PQfinish(PGconn *conn)
{
    VARSKAD_PQ(PQfinish);
    real(conn);
}

ConnStatusType PQstatus(const PGconn *conn)
{
    VARSKAD_PQ(PQstatus);
    return real(conn);
}

PGTransactionStatusType PQtransactionStatus(const PGconn *conn)
{
    VARSKAD_PQ(PQtransactionStatus);
    return real(conn);
}

int PQserverVersion(const PGconn *conn)
{
    VARSKAD_PQ(PQserverVersion);
    return real(conn);
}

// The text belongs to the connection: the caller must not free it, nor use it after PQfinish.
char *PQerrorMessage(const PGconn *conn)
{
    VARSKAD_PQ(PQerrorMessage);
    return real(conn);
}

PGcancel *PQgetCancel(PGconn *conn)
{
    VARSKAD_PQ(PQgetCancel);
    return real(conn);
}

void PQfreeCancel(PGcancel *cancel)
{
    VARSKAD_PQ(PQfreeCancel);
    real(cancel);
}

int PQcancel(PGcancel *cancel, char *errbuf, int errbufsize)
{
    VARSKAD_PQ(PQcancel);
    return real(cancel, errbuf, errbufsize);
}

PGresult *PQexec(PGconn *conn, const char *query)
{
    VARSKAD_PQ(PQexec);
    return real(conn, query);
}

PGresult *PQexecParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                       const char *const *paramValues, const int *paramLengths, const int *paramFormats,
                       int resultFormat)
{
    VARSKAD_PQ(PQexecParams);
    return real(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat);
}

PGresult *PQgetResult(PGconn *conn)
{
    VARSKAD_PQ(PQgetResult);
    return real(conn);
}

// A row stored in *buffer is allocated by the library, and the caller gives it back through
// PQfreemem.
int PQgetCopyData(PGconn *conn, char **buffer, int async)
{
    VARSKAD_PQ(PQgetCopyData);
    return real(conn, buffer, async);
}

ExecStatusType PQresultStatus(const PGresult *res)
{
    VARSKAD_PQ(PQresultStatus);
    return real(res);
}

char *PQresultErrorMessage(const PGresult *res)
{
    VARSKAD_PQ(PQresultErrorMessage);
    return real(res);
}

int PQntuples(const PGresult *res)
{
    VARSKAD_PQ(PQntuples);
    return real(res);
}

// Points into the result itself, so the value must be copied if it is needed after PQclear.
char *PQgetvalue(const PGresult *res, int tup_num, int field_num)
{
    VARSKAD_PQ(PQgetvalue);
    return real(res, tup_num, field_num);
}

int PQgetisnull(const PGresult *res, int tup_num, int field_num)
{
    VARSKAD_PQ(PQgetisnull);
    return real(res, tup_num, field_num);
}

void PQclear(PGresult *res)
{
    VARSKAD_PQ(PQclear);
    real(res);
}

void PQfreemem(void *ptr)
{
    VARSKAD_PQ(PQfreemem);
    real(ptr);
}

// The returned string, like that of PQencryptPasswordConn, is the caller's to release with
// PQfreemem.
char *PQescapeIdentifier(PGconn *conn, const char *str, size_t len)
{
    VARSKAD_PQ(PQescapeIdentifier);
    return real(conn, str, len);
}

char *PQencryptPasswordConn(PGconn *conn, const char *passwd, const char *user, const char *algorithm)
{
    VARSKAD_PQ(PQencryptPasswordConn);
    return real(conn, passwd, user, algorithm);
}

} // extern "C"
