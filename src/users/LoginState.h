#pragma once

#include <QString>

// The user logged in at the moment; "Fara utilizator" while nobody is.
struct LoginState {
    QString DisplayName = QStringLiteral("Fara utilizator");
    QString UserType = QStringLiteral("Fara drepturi");
    QString LoginName;
    QString Password;
};
