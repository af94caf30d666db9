/*
 * Adapts the user store to the login callback, which keeps a reference to the store: users must
 * outlive it.
 */
#include "remote/RemoteLogin.h"

#include "users/UserStore.h"

ClientiSMS::CheckLogin remoteLogin(UserStore& users) {
    return [&users](const QString& user,
                    const QString& password) -> std::optional<ClientiSMS::LoginAnswer> {
        const std::optional<UserRow> row = users.CheckCredentialsInBackground(user, password);
        // Asked before the row is looked at, since a deferred check is no refusal.
        if (users.lastCheckWasDeferred()) return std::nullopt;
        if (!row || !row->remote) return ClientiSMS::LoginAnswer{};
        return ClientiSMS::LoginAnswer{true, Rights::forType(row->type)};
    };
}
