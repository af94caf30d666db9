#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Protects secrets kept in the database (the mail password) with a key that
// lives in a file of its own, readable by the owner only. A copy of the
// database alone does not give the secret away.
class SecretBox {
public:
    static constexpr const char* kPrefix = "sealed:";

    explicit SecretBox(QString keyFile);

    // Reads the key, or makes a new one (mode 0600) when the file is missing.
    bool ready();
    const QString& keyFile() const { return keyFile_; }

    static bool isSealed(const QString& stored) {
        return stored.startsWith(QLatin1String(kPrefix));
    }
    // The stored form of a secret; empty when it cannot be protected.
    QString seal(const QString& clear);
    // The clear secret, or nothing when the stored form is damaged or was
    // sealed with another key.
    std::optional<QString> open(const QString& stored);

private:
    QString keyFile_;
    QByteArray key_;
};
