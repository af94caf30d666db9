/*
 * Translates rights into sets of command numbers: allowed() joins one set for each right held, and
 * governed() joins all of them, so a governed number missing from allowed() is a command the user
 * may not run.
 */
#include "users/CommandRights.h"

namespace command_rights {
namespace {
const QSet<int> kSignedIn{2, 7, 8, 18, 19, 20, 21, 22, 23, 31, 32, 33, 35, 40};
const QSet<int> kManage{4, 5, 6, 9, 10, 11, 24, 25, 26, 34, 37, 41, kConversation};
const QSet<int> kSettings{13};
const QSet<int> kAdmin{12, 36};
constexpr int kLogin = 1, kImport = 38, kExport = 39;
}  // namespace

const QSet<int>& governed() {
    // The single constants belong to no set and have to be listed here by hand.
    static const QSet<int> all =
        kSignedIn + kManage + kSettings + kAdmin + QSet<int>{kLogin, kImport, kExport};
    return all;
}

QSet<int> allowed(const Rights& r, bool importExport) {
    QSet<int> out;
    // With every right false the result is just {1}.
    if (!r.SignedIn) out << kLogin;
    if (r.SignedIn) out += kSignedIn;
    if (r.SignedIn && importExport) out << kImport;
    if (r.ManageRights) out += kManage;
    if (r.ManageRights && importExport) out << kExport;
    if (r.SettingsRights) out += kSettings;
    if (r.AdminRights) out += kAdmin;
    return out;
}

}  // namespace command_rights
