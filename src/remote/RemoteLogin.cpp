#include "remote/RemoteLogin.h"

#include "users/UserStore.h"

ClientiSMS::CheckLogin remoteLogin(UserStore& users) {
    return [&users](const QString& user, const QString& password) -> std::optional<bool> {
        const std::optional<UserRow> row = users.CheckCredentialsInBackground(user, password);
        if (users.lastCheckWasDeferred()) return std::nullopt;
        return row && row->remote;
    };
}
