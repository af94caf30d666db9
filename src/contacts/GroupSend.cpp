/*
 * Queues one text per contact in short timed batches. start runs the first batch directly; while
 * members are left, step posts itself again through the event loop, and finish reports the totals
 * gathered in result_. Each batch opens one transaction and each member with something to queue a
 * savepoint inside it, so a refused member can be taken back alone while those before it stay.
 */
#include "contacts/GroupSend.h"

#include <QSqlQuery>
#include <QTimer>

#include "contacts/ContactQueue.h"
#include "contacts/ContactStore.h"
#include "sms/SmsAddress.h"

GroupSend::GroupSend(ContactQueue& queue, QSqlDatabase db, SendPlan plan,
                     std::function<bool()> keepGoing, QObject* parent)
    : QObject(parent),
      queue_(queue),
      db_(std::move(db)),
      plan_(std::move(plan)),
      keepGoing_(std::move(keepGoing)) {}

void GroupSend::start() {
    step();
}

// True also for a member with nothing to queue, who then counts as walked; false ends the send.
bool GroupSend::queueMember(const Contact& c) {
    const QString text = plan_.compose(c);
    if (text.isEmpty()) return true;
    const bool mail = plan_.mail && sms_address::MailValid(c.address);
    const bool sms = plan_.sms && (!plan_.checkPhone || sms_address::TelefonValid(c.phone));
    if (!mail && !sms) return true;
    QSqlQuery mark(db_);
    mark.exec(QStringLiteral("SAVEPOINT member"));
    int rows = 0;
    // A refused e-mail row costs only that row; a refused SMS part would leave
    // the text cut, so the member's rows are taken back and the send ends.
    if (mail && queue_.mail(c, text, plan_.mailUser)) ++rows;
    const int parts = sms ? queue_.sms(c, text, plan_.smsUser, plan_.limits, plan_.tenPartStop) : 0;
    if (parts < 0) {
        // ROLLBACK TO takes back the e-mail row as well but leaves the savepoint open, so a
        // RELEASE has to close it.
        mark.exec(QStringLiteral("ROLLBACK TO member"));
        mark.exec(QStringLiteral("RELEASE member"));
        return false;
    }
    mark.exec(QStringLiteral("RELEASE member"));
    result_.rows += rows + parts;
    return true;
}

void GroupSend::step() {
    if (done_) return;
    QElapsedTimer batch;
    batch.start();
    const int before = result_.rows;
    const int doneBefore = result_.membersDone;
    const bool together = db_.transaction();
    bool ok = true;
    while (result_.membersDone < total() && batch.elapsed() < kBatchMs) {
        if (!keepGoing_()) {
            result_.stopped = true;
            break;
        }
        const Contact* c = member(result_.membersDone);
        if (c && !queueMember(*c)) {
            ok = false;
            break;
        }
        ++result_.membersDone;
    }
    // Reached after a stop or a refused member too, so the members queued before it are kept.
    if (together && !db_.commit()) {
        db_.rollback();
        // Nothing of this batch is there: its members count as not done.
        result_.rows = before;
        result_.membersDone = doneBefore;
        ok = false;
    }
    result_.failed = !ok;
    Q_EMIT progress(result_.membersDone, total());
    if (!ok || result_.stopped || result_.membersDone >= total()) {
        finish();
        return;
    }
    QTimer::singleShot(0, this, &GroupSend::step);
}

const Contact* GroupSend::member(int index) {
    if (!plan_.store) return &plan_.members[index];
    if (index < sliceStart_ || index >= sliceStart_ + slice_.size()) {
        sliceStart_ = index;
        const QStringList keys = plan_.memberKeys.mid(index, kSlice);
        const QList<Contact> found = plan_.store->byKeys(keys);
        slice_.clear();
        // Keys without a contact get a null place, so slice_ keeps the plan's numbering: keys A,
        // B, C with A and C found give A, null, C. The pairing relies on byKeys returning contacts
        // in the order of the keys.
        qsizetype f = 0;
        for (const QString& key : keys) {
            if (f < found.size() && found[f].cnp == key)
                slice_ << found[f++];
            else
                slice_ << std::nullopt;
        }
    }
    const std::optional<Contact>& c = slice_[index - sliceStart_];
    return c ? &*c : nullptr;
}

void GroupSend::finish() {
    done_ = true;
    Q_EMIT finished(result_);
}
