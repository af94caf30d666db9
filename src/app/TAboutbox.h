#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class Translator;

// "Despre ...": product, version and where to reach the vendor.
class TAboutbox : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "2.9.9.1";
    // Deployment values: the vendor's web page and mail address.
    static constexpr const char* kVendorWeb = "https://velmora.example/";
    static constexpr const char* kVendorMail = "support@velmora.example";

    explicit TAboutbox(QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

private:
    QLabel* product_;
    QLabel* version_;
    QPushButton* ok_;
};
