#include "contacts/GroupSend.h"

#include <QSqlQuery>
#include <QTimer>

#include "contacts/ContactQueue.h"
#include "intake/SubmissionText.h"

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

bool GroupSend::queueMember(const Contact& c) {
    const QString text = plan_.compose(c);
    if (text.isEmpty()) return true;
    const bool mail = plan_.mail && submission::MailValid(c.address);
    const bool sms = plan_.sms && (!plan_.checkPhone || submission::TelefonValid(c.phone));
    if (!mail && !sms) return true;
    QSqlQuery mark(db_);
    mark.exec(QStringLiteral("SAVEPOINT member"));
    int rows = 0;
    // A refused e-mail row costs only that row; a refused SMS part would leave
    // the text cut, so the member's rows are taken back and the send ends.
    if (mail && queue_.mail(c, text, plan_.mailUser)) ++rows;
    const int parts = sms ? queue_.sms(c, text, plan_.smsUser, plan_.limits, plan_.tenPartStop) : 0;
    if (parts < 0) {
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
        if (!queueMember(plan_.members[result_.membersDone])) {
            ok = false;
            break;
        }
        ++result_.membersDone;
    }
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

void GroupSend::finish() {
    done_ = true;
    Q_EMIT finished(result_);
}
