/*
 * Translates system and resolver errors into Winsock numbers, and those numbers into Romanian
 * texts for people to read. The two mapping functions feed text(): a refused connection,
 * ECONNREFUSED, becomes 10061 and then "Conectare refuzata". The tables are constant and built on
 * first use, so the functions share no changing state.
 */
#include "core/SocketErrors.h"

#include <netdb.h>

#include <QHash>
#include <cerrno>

namespace socket_errors {

// EPIPE joins ESHUTDOWN at 10058, since both mean writing after the connection was shut. On Linux
// EAGAIN has the same value as EWOULDBLOCK, so it gives 10035 without an entry of its own.
int fromErrno(int err) {
    static const QHash<int, int> codes{
        {EINTR, 10004},           {EBADF, 10009},        {EACCES, 10013},
        {EFAULT, 10014},          {EINVAL, 10022},       {EMFILE, 10024},
        {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},  {EALREADY, 10037},
        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
        {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},
        {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},        {ENETUNREACH, 10051},  {ENETRESET, 10052},
        {ECONNABORTED, 10053},    {ECONNRESET, 10054},   {ENOBUFS, 10055},
        {EISCONN, 10056},         {ENOTCONN, 10057},     {ESHUTDOWN, 10058},
        {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
        {ELOOP, 10062},           {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},
        {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},    {EUSERS, 10068},
        {EDQUOT, 10069},          {ESTALE, 10070},       {EREMOTE, 10071},
        {EPIPE, 10058},
    };
    // An errno without an entry passes through unchanged: 0 stays 0, and ENOENT stays 2, for which
    // text() has no wording.
    return codes.value(err, err);
}

// Never returns 0, so a caller can hand the result on as a failure. That matters in
// host_address::resolve, which also comes here when the lookup reports 0 but yields no address;
// the default then gives 11003.
int fromResolver(int gaiError) {
    switch (gaiError) {
        case EAI_NONAME:
            return 11001;
        case EAI_AGAIN:
            return 11002;
        case EAI_FAIL:
            return 11003;
        case EAI_NODATA:
            return 11004;
        default:
            return 11003;
    }
}

// Some codes share a wording, such as 10038 with 10044 and 10043 with 10046, so a text cannot be
// turned back into its code. The literals are plain ASCII without diacritics, which keeps the
// Latin-1 conversion below exact.
QString text(int code) {
    static const QHash<int, const char*> texts{
        {10004, "Sistem intrerupt"},
        {10009, "Numar de fisier eronat"},
        {10013, "Acces restrictionat"},
        {10014, "Adresa gresita"},
        {10022, "Argument invalid"},
        {10024, "Prea multe fisiere deschise"},
        {10035, "Operatia poate fi blocata"},
        {10036, "Operatia este in progres"},
        {10037, "Operatia deja este in progres"},
        {10038, "Socket necunoscut"},
        {10044, "Socket necunoscut"},
        {10039, "Lipsa adresa destinatie"},
        {10040, "Mesaj prea lung"},
        {10041, "Tip protocol gresit pentru Socket"},
        {10042, "Protocol nedisponibil"},
        {10043, "Protocol necunoscut"},
        {10046, "Protocol necunoscut"},
        {10045, "Operatie nepermisa pentru Socket"},
        {10047, "Adresa necunoscuta"},
        {10048, "Adresa utilizata"},
        {10049, "Adresa nealocabila"},
        {10050, "Retea cazuta"},
        {10051, "Retea nedisponibila"},
        {10052, "Retea cazuta in urma unei resetari"},
        {10053, "Conectare refuzata datorata software-ului"},
        {10054, "Conectare resetata"},
        {10055, "Spatiu de memorie ocupat"},
        {10056, "Socket-ul este deja conectat"},
        {10057, "Socket-ul nu este conectat"},
        {10058, "Nu se pot trimite date dupa inchiderea Socket-ului"},
        {10059, "Prea multe referinte"},
        {10060, "Timp expirat pentru conectare"},
        {10061, "Conectare refuzata"},
        {10062, "Prea multe nivele de legatura"},
        {10063, "Nume fisier prea lung"},
        {10064, "Server deconectat"},
        {10065, "Nu exista nici o cale catre Server"},
        {10066, "Directorul nu este gol"},
        {10067, "Prea multe procese"},
        {10068, "Prea multi utilizatori"},
        {10069, "Spatiu Disk insuficient"},
        {10070, "Identificator fisier NFS vechi"},
        {10071, "Pre multe nivele"},
        {10091, "Reteaua nu este utiliza"},
        {10092, "Winsock DLL nu accepta aceasta aplicatie"},
        {10093, "Winsock nu este initializat"},
        {11001, "Server-ul nu este gasit"},
        {11002, "Server-ul nu este gasit, mai incercati"},
        {11003, "Eroare necunoscuta"},
        {11004, "Nu exista date pentru inregistrare respectiva"},
    };
    const char* t = texts.value(code, nullptr);
    // Codes outside the table, 0 included, get this fixed English text, so the result is never
    // empty.
    return t ? QString::fromLatin1(t) : QStringLiteral("Not a Winsock error");
}

}  // namespace socket_errors
