#pragma once

#include <QDialog>
#include <QHash>
#include <functional>

class Gateway;
class Translator;
class QCheckBox;
class QColor;
class QFont;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TPortSettings;
class TRestartApp;

// The options: every setting the operator may change, on four pages, each
// control bound to its setting. "Salvează" stores them and has the gateway
// apply them at once; what could not be stored or applied is shown here,
// by setting, and the dialog stays open so it can be corrected.
class TOptiuni : public QDialog {
    Q_OBJECT
public:
    explicit TOptiuni(Gateway& engine, QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    // Fills every control from the settings in force, on the first page.
    void Citeste();
    void open() override;

    // The control bound to a setting (nullptr for none), for tests.
    QWidget* control(const QString& key) const { return bound_.value(key.toUpper()); }
    QTabWidget& pages() const { return *pages_; }
    QLineEdit& mailPassword() const { return *password_; }
    // What the last "Salvează" could not store or apply, one line per setting.
    QString problemsShown() const;
    // Where a device field says why the device cannot be used.
    QLabel& deviceAdvice(const QString& key) const { return *advice_.value(key); }

    // What the font and colour buttons of a style (1 received, 2 sent, 3 failed
    // and cancelled, 4 processing) set; stored by "Salvează".
    void setStyleFont(int style, const QFont& font);
    void setStyleBackground(int style, const QColor& colour);

    // The restart plan's window, opened from the page of columns.
    TRestartApp& restartWindow() const { return *restartWindow_; }

public Q_SLOTS:
    bool Salveaza();  // true when everything was stored and applied, and the dialog closed
    void Renunta();
    void Initializeaza();  // the visible page only; nothing is stored

private:
    QWidget* addPage(const char* captionId);
    void caption(QObject* o, const char* id) { captioned_.append({o, id}); }
    void row(const char* labelId, QWidget* field);
    QCheckBox* check(const QString& key, const char* captionId);
    QWidget* spin(const QString& key);
    QLineEdit* line(const QString& key);
    QWidget* lineSettings(const QString& key);
    void storePortSettings();
    QComboBox* device(const QString& key);
    QWidget* folder(const QString& key, const char* promptId);
    QWidget* looks(int style, const char* fontId, const char* sampleId);
    void bind(const QString& key, QWidget* w, const char* captionId = nullptr);
    void show(const QString& key, const QVariant& value);
    QVariant valueOf(const QString& key) const;
    void fillDevices(QComboBox* box);
    void adviseOnDevice(const QString& key);
    void updateDependents();
    void usualMailPorts();
    void refreshSample(int style);

    Gateway& engine_;
    const Translator* texts_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* problems_ = nullptr;
    TPortSettings* portSettings_ = nullptr;
    QString portKey_;  // the line whose settings the dialog edits
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* reset_ = nullptr;
    QHash<QString, QWidget*> bound_;  // by upper-cased key
    QHash<QWidget*, QString> keyOf_;  // the key of each control
    QHash<QWidget*, int> pageOf_;     // the page each control is on
    QHash<QString, QLabel*> advice_;  // "Device ..." -> its advice line
    QHash<int, QLabel*> samples_;     // style -> its preview
    QHash<QString, QVariant> looks_;  // the four styles' font and colour keys, upper-cased
    QList<std::pair<QObject*, const char*>> captioned_;  // labels, buttons and pages
    QFormLayout* form_ = nullptr;                        // where the next fields go
    TRestartApp* restartWindow_ = nullptr;
};
