#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "contacts/Contact.h"
#include "contacts/ContactFilter.h"
#include "contacts/ContactStore.h"
#include "contacts/ContactTransfer.h"
#include "contacts/TemplateCount.h"
#include "sms/SmsText.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class ContactsModel;
class RowKey;
class ContactSendCommands;
class TAdaugacontact;
class TFieldEditor;
class TFiltruclienti;
class Translator;

// "Clienţi": the address book. The field editor of the current contact on the
// left, the list on the right, the SMS template under the editor, and the
// commands of the address book: clipboard import and export, delete, add,
// filter, and the sending commands that other code connects.
class TClienti : public QWidget {
    Q_OBJECT
public:
    // bulkActive is the main window's BulkOperationActive: set while an
    // import, an export or a group send runs; clearing it stops that work.
    TClienti(QSqlDatabase db, RowKey& keys, bool& bulkActive, QWidget* parent = nullptr);
    ~TClienti() override;

    // Creates the table "Customers" and its indexes when they are missing.
    bool StartApp();
    void applyLanguage(const Translator& t);
    void setLimits(const SmsLimits& limits);

    // Shows the window maximised and in front; an open window only comes forward.
    void open();
    // Adds one contact through the add dialog, whether or not the window is open.
    bool addContact();

    // ---- For the sending commands.
    // Connects Action6..Action11 and the two send buttons to the commands,
    // which then read the template, the current contact and the list here.
    void connectSending(ContactSendCommands& commands, const Translator& texts);
    // Action1..Action11 of the list's context menu. 6..11 are left unconnected.
    QAction* action(int number) const { return actions_.value(number); }
    QPushButton* sendSmsButton() const { return sendSms_; }
    QPushButton* sendMailButton() const { return sendMail_; }
    QPushButton* scheduleButton() const { return schedule_; }
    // The list as currently filtered and ordered.
    ContactQuery listQuery() const;
    // The contact of the current row, as shown; none when the list is empty.
    std::optional<Contact> currentContact() const;
    QString templateText() const;
    void setTemplateText(const QString& text);
    void setStatusLine(const QString& text);
    QString statusLine() const;
    bool& bulkActive() { return bulk_; }
    ContactStore& store() { return store_; }
    // The current column labels, C0..C6.
    const QStringList& labels() const { return labels_; }

    // ---- Parts for tests and the owner.
    TFieldEditor& editor() const { return *editor_; }
    QTableView& list() const { return *list_; }
    ContactsModel& model() const { return *model_; }
    TAdaugacontact& addDialog() const { return *addDialog_; }
    TFiltruclienti& filterDialog() const { return *filterDialog_; }
    ContactTransfer& transfer() const { return *transfer_; }
    QPlainTextEdit& templateBox() const { return *template_; }
    QLabel& counter() const { return *counter_; }
    QMenu& templateMenu() const { return *templateMenu_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* filterButton() const { return filter_; }
    // Beside the status line while bulk work runs: stops it.
    QPushButton* stopButton() const { return stop_; }
    // Above the list while a filter narrows it: what the filter asks, and
    // the button that shows every contact again.
    QLabel& filterIndicator() const { return *filterLabel_; }
    QPushButton* showAllButton() const { return showAll_; }
    // The suggestions of the category box.
    QStringList categorySuggestions() const;

    // Asks for a confirmation with an interface text; the default shows a warning.
    std::function<bool(const QString& text)> confirm;
    // Shows an error; the default shows a dialog.
    std::function<void(const QString& text)> showError;
    // Tells how an import ended; the default shows a dialog.
    std::function<void(const QString& text)> showInfo;
    // Opens the schedule window; unset, "Programare SMS" does nothing.
    std::function<void()> openSchedule;

public Q_SLOTS:
    void Action1Execute();  // import from the clipboard
    void Action2Execute();  // export to the clipboard
    void Action3Execute();  // delete the current contact
    void Action4Execute();  // delete every contact
    void Action5Execute();  // add a contact
    bool save();            // "Salvează"
    void discard();         // "Renunţă"
    void filter();          // "Filtrează"
    void showAll();         // ends the filter
    void goTo(int row);
    void sortBy(int column);
    void insertContact();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void createActions();
    QWidget* createTemplateBox();
    void buildEditor();
    void fitEditor();
    void refreshCounter();
    void refreshSuggestions();
    void reload(const ContactQuery& query, int row = 0);
    bool submitPending();
    void cancelPending();
    bool stopBulk();
    void transferFinished(const ContactTransfer::Result& r);
    QString importSummary(const ContactTransfer::Result& r) const;
    QString refusalText(const ContactCheck& check) const;
    void refreshFilterIndicator();

    ContactStore store_;
    TemplateCounter templateCounter_{store_.db()};
    RowKey& keys_;
    bool& bulk_;
    ContactsModel* model_ = nullptr;
    ContactTransfer* transfer_ = nullptr;
    TFieldEditor* editor_ = nullptr;
    QTableView* list_ = nullptr;
    QPlainTextEdit* template_ = nullptr;
    QLabel* templateTitle_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* templateMenu_ = nullptr;
    QHash<int, QAction*> actions_;
    QList<QAction*> placeholders_;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* schedule_ = nullptr;
    QPushButton* sendMail_ = nullptr;
    QPushButton* sendSms_ = nullptr;
    QPushButton* filter_ = nullptr;
    QPushButton* stop_ = nullptr;
    QWidget* filterBar_ = nullptr;
    QLabel* filterLabel_ = nullptr;
    QPushButton* showAll_ = nullptr;
    QList<FilterBox> activeFilter_;  // empty while the list shows every contact
    TAdaugacontact* addDialog_ = nullptr;
    TFiltruclienti* filterDialog_ = nullptr;
    QStringList labels_;
    QString importCaption_, exportCaption_;
    QStringList importPrompt_;  // ID0127, ID0128, ID0129
    QString missingTabText_, importFailedText_, deleteOneText_, deleteAllText_;
    QString noPhoneText_, invalidPhoneText_, duplicatePhoneText_;
    QString importCountsText_, lineText_, invalidLinesText_, importStoppedText_;
    QString filterText_;
    QStringList modeTexts_;  // the four match modes
    SmsLimits limits_;
    int sortColumn_ = 0;
    bool ascending_ = true;
    bool sortedByTitle_ = false;
    bool closingBySave_ = false;
    bool bulkImport_ = true;  // which command the status line names
};
