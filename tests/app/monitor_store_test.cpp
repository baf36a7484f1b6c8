// The main window's database commands and sample events, driven headless
// with scripted answers.
#include "app/database_location_dialog.h"
#include "app/monitor.h"
#include "app/prompters.h"
#include "app/sample_listing.h"
#include "core/record.h"
#include "db/db_fixture.h"
#include "db/sample_database.h"
#include "support/scripted_prompter.h"
#include "support/temp_home.h"
#include "util/ini_file.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qqc;

namespace {

using test::builtTemplate;

int countRows(Monitor& m, const QString& table)
{
    return m.sampleDatabase()->database().openTable(table)->recordCount();
}

class MonitorStore : public ::testing::Test {
protected:
    test::TempHome home;
    test::ScriptedPrompter prompts;
    Monitor monitor;

    QString iniDatabaseFile() { return IniFile(monitor.settingsPath()).readPath("Database", "File", "<none>"); }

    QString newDatabase(const QString& name = "lab.mdb")
    {
        const QString path = home.file(name);
        prompts.fileNames.push_back(path);
        monitor.mnuCreateDB_Click();
        return path;
    }
};

} // namespace

TEST_F(MonitorStore, CreateCopiesTheTemplateOpensItAndRemembersIt)
{
    std::vector<db::Database*> opened;
    QObject::connect(&monitor, &Monitor::databaseOpened, [&](db::Database* d) { opened.push_back(d); });
    // Typed without an extension: the file gets ".mdb", so "*.mdb" finds it.
    const QString path = newDatabase("lab") + ".mdb";
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_EQ(1u, prompts.fileRequests.size());
    EXPECT_EQ("Select Name for New Database", prompts.fileRequests[0].title);
    EXPECT_EQ(home.path(), prompts.fileRequests[0].folder);
    ASSERT_NE(nullptr, monitor.sampleDatabase());
    EXPECT_EQ("QuorvelQC Monitor - " + path, monitor.databaseTitle());
    EXPECT_EQ(path, iniDatabaseFile());
    EXPECT_EQ(-1, monitor.currentSampleId());
    EXPECT_EQ("0101", home.read("lab.mdb").mid(18, 2).toHex()) << "a new database keeps the rollback journal";
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(&monitor.sampleDatabase()->database(), opened[0]);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MonitorStore, CreateRefusesExistingFilesAndTheTemplateIsNeverCreatedOverOrOpened)
{
    home.write("taken.mdb", "x");
    prompts.fileNames = {home.file("taken.mdb"), home.file("taken")};
    monitor.mnuCreateDB_Click();
    monitor.mnuCreateDB_Click();   // the same file, typed without ".mdb"
    monitor.mnuCreateDB_Click();   // cancelled dialog: no message
    EXPECT_EQ(QStringList(2, "Database already exists! "), prompts.texts());
    EXPECT_EQ("x", home.read("taken.mdb"));
    EXPECT_FALSE(QFile::exists(home.file("taken")));
    EXPECT_EQ(nullptr, monitor.sampleDatabase());

    const QString refused = " This Database may not be opened!\r\nPlease select another, or create a new one. ";
    prompts.messages.clear();
    prompts.fileNames = {home.file("DBquorqc.tpl")};   // a fresh name, the template's
    monitor.mnuCreateDB_Click();
    EXPECT_EQ(QStringList{refused}, prompts.texts());
    EXPECT_EQ("Database Selection", prompts.messages[0].title);

    ASSERT_TRUE(QFile::copy(builtTemplate(), home.file("DBquorqc.tpl")));
    QFile::setPermissions(home.file("DBquorqc.tpl"), QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray pristine = home.read("DBquorqc.tpl");
    const QString good = newDatabase();
    ASSERT_NE(nullptr, monitor.sampleDatabase());

    // "Open Database" on the template: refused, the open database stays.
    prompts.messages.clear();
    prompts.fileNames = {home.file("DBquorqc.tpl")};
    monitor.mnuDBOpen_Click();
    EXPECT_EQ(QStringList{refused}, prompts.texts());
    EXPECT_EQ(good, monitor.databasePath());
    EXPECT_EQ(good, iniDatabaseFile());

    // A settings file naming the template: start-up takes the failure path.
    monitor.closeDatabase();
    monitor.iniFile().writeText("Database", "File", home.file("DBquorqc.tpl"));
    prompts.messages.clear();
    monitor.openDatabaseAtStartup();
    EXPECT_EQ(nullptr, monitor.sampleDatabase());
    EXPECT_EQ(1u, prompts.messages.size());
    EXPECT_EQ("", iniDatabaseFile());

    EXPECT_EQ(pristine, home.read("DBquorqc.tpl")) << "the template was changed";
    EXPECT_FALSE(QFile::exists(home.file("DBquorqc.tpl-wal")));
}

// With the real dialogs (the database line, its "Browse..." and the file
// dialog), an existing name gets one question, the program's own, not also
// the file dialog's "replace?" that it then contradicts.
TEST_F(MonitorStore, CreateOverAnExistingFileInTheFileDialogAsksOnce)
{
    home.write("taken.mdb", "x");
    WidgetPrompter widgets;
    setPrompter(&widgets);
    QStringList boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* line = qobject_cast<DatabaseLocationDialog*>(modal)) {
            QMetaObject::invokeMethod(line->browseButton(), "click", Qt::QueuedConnection);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog->selectFile(home.file("taken.mdb"));
            // Queued: a question the dialog asks on accepting runs a nested
            // loop, in which this timer must fire again to answer it.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes != nullptr ? yes : box->defaultButton())->click();
        }
    });
    answer.start(20);
    monitor.mnuCreateDB_Click();
    setPrompter(&prompts);
    EXPECT_EQ(QStringList{"Database already exists! "}, boxes) << boxes.join(" / ").toStdString();
    EXPECT_EQ("x", home.read("taken.mdb"));
}

TEST_F(MonitorStore, FailedOpensTakeTheFailurePathAndAnOldLayoutGoesToTheUpgrade)
{
    home.write("notadb.mdb", QByteArray(4096, 'J'));
    EXPECT_EQ(1, monitor.OpenSampleDatabase(home.file("notadb.mdb")));
    ASSERT_EQ(1u, prompts.messages.size());
    EXPECT_EQ(" Cannot open Database: " + home.file("notadb.mdb"), prompts.messages[0].text);
    EXPECT_EQ("Database Selection", prompts.messages[0].title);
    EXPECT_EQ("QuorvelQC Monitor - No Current Database", monitor.databaseTitle());
    EXPECT_EQ("", iniDatabaseFile());

    const QString good = newDatabase();
    prompts.messages.clear();
    EXPECT_EQ(1, monitor.OpenSampleDatabase(home.file("missing.mdb")));
    ASSERT_EQ(1u, prompts.messages.size());
    EXPECT_EQ(" This Database may not be opened! \r\n Please select another, or create a new one. ",
              prompts.messages[0].text);
    EXPECT_EQ(nullptr, monitor.sampleDatabase());
    EXPECT_TRUE(monitor.databasePath().isEmpty());
    EXPECT_EQ("", iniDatabaseFile());

    // Opening the database that is already open changes nothing.
    ASSERT_EQ(0, monitor.OpenSampleDatabase(good));
    prompts.messages.clear();
    prompts.fileNames = {good};
    monitor.mnuDBOpen_Click();
    EXPECT_EQ(QStringList{" Database already open! "}, prompts.texts());
    EXPECT_NE(nullptr, monitor.sampleDatabase());

    // An old layout goes to the upgrade or is left alone.
    const QString path = good;
    monitor.closeDatabase();
    prompts.messages.clear();
    test::runSql(path, {"UPDATE SystemData SET Databaseversion = 299"});
    EXPECT_EQ(1, monitor.OpenSampleDatabase(path));
    ASSERT_EQ(1u, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[0].text.contains("must be upgraded"));
    EXPECT_EQ(nullptr, monitor.sampleDatabase());

    QSignalSpy shutdown(&monitor, &Monitor::shutdownRequested);
    QString seenTemplate;
    monitor.setDatabaseUpgrader([&](const QString& templ, const QString& db, const QString&) {
        seenTemplate = templ;
        test::runSql(db, {"UPDATE SystemData SET Databaseversion = 300"});
        return Monitor::UpgradeOutcome::Upgraded;
    });
    EXPECT_EQ(0, monitor.OpenSampleDatabase(path));
    EXPECT_TRUE(seenTemplate.endsWith("DBquorqc.tpl"));

    monitor.closeDatabase();
    test::runSql(path, {"UPDATE SystemData SET Databaseversion = 200"});
    monitor.setDatabaseUpgrader(
        [](const QString&, const QString&, const QString&) { return Monitor::UpgradeOutcome::EndProgram; });
    EXPECT_EQ(1, monitor.OpenSampleDatabase(path));
    EXPECT_EQ(1, shutdown.count()) << "an upgrade that cannot run ends the program";

    // A cancelled or failed upgrade has said why: no second box, and the
    // file stays the remembered database for the next start.
    IniFile(monitor.settingsPath()).writeText("Database", "File", path);
    prompts.messages.clear();
    monitor.setDatabaseUpgrader(
        [](const QString&, const QString&, const QString&) { return Monitor::UpgradeOutcome::NotUpgraded; });
    EXPECT_EQ(1, monitor.OpenSampleDatabase(path));
    EXPECT_EQ(QStringList{}, prompts.texts());
    EXPECT_EQ(path, iniDatabaseFile());
    EXPECT_EQ(1, shutdown.count());
}

// The file server creates a database that keeps the write-ahead log (as its
// settings ask); a network station is refused while the server holds it, and
// neither that nor a lock outlasting the wait at open forgets the database.
TEST_F(MonitorStore, AFileHeldByAnotherStationStaysTheRememberedDatabase)
{
    const auto station = [](db::FileSystemKind kind) {
        db::OpenOptions o;
        o.busyTimeoutMs = 50;
        o.lockRetryMs = 100;
        o.fileSystem = [kind](const QString&) { return kind; };
        return o;
    };
    monitor.setDatabaseOpenOptions(station(db::FileSystemKind::Local));
    monitor.iniFile().writeText("Database", "NewDatabaseJournal", "wal");
    const QString path = newDatabase();
    EXPECT_EQ("WAL", monitor.sampleDatabase()->database().journalMode());

    Monitor other;
    other.setDatabaseOpenOptions(station(db::FileSystemKind::Shared));
    other.openDatabaseAtStartup();
    ASSERT_EQ(1u, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[0].text.startsWith(" " + path + " keeps the write-ahead log"));
    EXPECT_EQ(path, iniDatabaseFile());

    monitor.closeDatabase();
    db::Database::setJournal(path, db::JournalMode::Rollback);   // a writer locks out readers only here
    {
        QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", "writer");
        writer.setDatabaseName(path);
        ASSERT_TRUE(writer.open() && QSqlQuery(writer).exec("BEGIN EXCLUSIVE"));
        EXPECT_EQ(1, monitor.OpenSampleDatabase(path));
    }
    QSqlDatabase::removeDatabase("writer");
    EXPECT_EQ(2u, prompts.messages.size());
    EXPECT_EQ(path, iniDatabaseFile());
}

// A lab database on a server that cannot be reached at start-up (down for a
// moment) stays remembered, is treated as existing (no file dialog), and is
// named without its password.
TEST_F(MonitorStore, AnUnreachableServerDatabaseStaysRememberedAndItsPasswordUnshown)
{
    const QString address = "postgresql://lab:secret@127.0.0.1:1/samples?connect_timeout=2";
    IniFile(monitor.settingsPath()).writeText("Database", "File", address);
    monitor.openDatabaseAtStartup();
    EXPECT_TRUE(prompts.fileRequests.empty());
    ASSERT_EQ(1u, prompts.messages.size());
    EXPECT_FALSE(prompts.messages[0].text.contains("secret"));
    EXPECT_TRUE(prompts.messages[0].text.contains("postgresql://lab@127.0.0.1:1/samples"));
    EXPECT_EQ(address, iniDatabaseFile());
    EXPECT_FALSE(monitor.sampleDatabase());
}

TEST_F(MonitorStore, StartupOpensTheLastDatabaseOrFallsBackToTheDialogs)
{
    monitor.openDatabaseAtStartup();   // nothing set, no *.mdb in the folder
    ASSERT_EQ(1u, prompts.fileRequests.size());
    EXPECT_EQ("Select Name for New Database", prompts.fileRequests[0].title);

    home.write("old.mdb", "x");
    monitor.openDatabaseAtStartup();
    ASSERT_EQ(2u, prompts.fileRequests.size());
    EXPECT_EQ("Select Database", prompts.fileRequests[1].title);

    QFile::copy(builtTemplate(), home.file("lab.mdb"));
    QFile::setPermissions(home.file("lab.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    IniFile(monitor.settingsPath()).writeText("Database", "File", home.file("lab.mdb"));
    monitor.openDatabaseAtStartup();
    EXPECT_EQ(2u, prompts.fileRequests.size());
    EXPECT_EQ(home.file("lab.mdb"), monitor.databasePath());
}

TEST_F(MonitorStore, AFailedStoreIsReportedAndLeavesNothing)
{
    const QString path = newDatabase();
    test::runSql(path, {"CREATE TRIGGER injected BEFORE INSERT ON SampleDetails WHEN NEW.ParmID = 65"
                 " BEGIN SELECT RAISE(ABORT, 'injected failure'); END"});
    const TestRecord test = test::sampleRecord(231, 12, 150, 5);
    EXPECT_FALSE(monitor.StoreTestResult(test));
    ASSERT_EQ(1u, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[0].text.contains("injected failure) in routine: SaveParameterData "))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(0, countRows(monitor, "Samples"));
    EXPECT_EQ(0, countRows(monitor, "SampleDetails"));
    EXPECT_EQ(-1, monitor.currentSampleId());
}

TEST_F(MonitorStore, AssignmentsAskFirstAndRecalculate)
{
    newDatabase();
    monitor.setCurrentSampleId(-1);
    monitor.fAlarmFrm_SetAlarm(1);
    monitor.fCustomerFrm_SetCustomer(1);
    monitor.fReferenceFrm_SetRef(1, 2.2f);
    ASSERT_EQ(3u, prompts.messages.size());
    EXPECT_EQ("Please select a sample before assigning an Alarm Set. ", prompts.messages[0].text);
    EXPECT_EQ("", prompts.messages[0].title);
    EXPECT_EQ("Please select a sample before assigning a Customer. ", prompts.messages[1].text);
    EXPECT_EQ("Please select a sample before assigning a reference oil. ", prompts.messages[2].text);
    EXPECT_EQ("Assigning a Reference Oil to a Sample", prompts.messages[2].title);

    const TestRecord test = test::sampleRecord(231, 60, 150, 0);
    ASSERT_TRUE(monitor.StoreTestResult(test));
    auto& store = *monitor.sampleDatabase();
    EXPECT_EQ(1, store.findSample(1).alarmId);
    prompts.messages.clear();

    prompts.answers = {Answer::Cancel};
    monitor.fAlarmFrm_SetAlarm(0);
    EXPECT_EQ("Clearing Alarm ID for Sample Number: 1", prompts.messages.back().text);
    EXPECT_EQ(MsgStyle::OkCancel, prompts.messages.back().style);
    EXPECT_EQ(1, store.findSample(1).alarmId) << "Cancel changes nothing";

    monitor.setWindowOpen(Monitor::DataWindow, true);
    QSignalSpy changed(&monitor, &Monitor::sampleChanged);
    prompts.answers = {Answer::Ok};
    monitor.fAlarmFrm_SetAlarm(0);
    EXPECT_EQ(0, store.findSample(1).alarmId);
    EXPECT_EQ(1, changed.count());

    prompts.answers = {Answer::Ok};
    monitor.fCustomerFrm_SetCustomer(4);
    EXPECT_EQ("Assigning Customer for Sample Number: 1", prompts.messages.back().text);
    EXPECT_EQ(4, store.findSample(1).customerId.toInt());

    // Selecting the sample marks its assignments in the open windows.
    monitor.setWindowOpen(Monitor::CustomerWindow, true);
    QSignalSpy customer(&monitor, &Monitor::markCustomer);
    QSignalSpy alarm(&monitor, &Monitor::markAlarmSet);
    monitor.fDataFrm_SelFromGrid(1);
    ASSERT_EQ(1, customer.count());
    EXPECT_EQ(4, customer[0][0].toInt());
    EXPECT_EQ(0, alarm.count()) << "the alarm window is not open";
}

TEST_F(MonitorStore, ATestIsStoredOnlyWithADatabaseAndListedForTheCommandLine)
{
    EXPECT_TRUE(storedSamplesText().startsWith("No database to list"));
    const TestRecord test = test::sampleRecord(231, 12, 150, 5);
    EXPECT_FALSE(monitor.StoreTestResult(test));
    ASSERT_EQ(1u, prompts.messages.size());
    EXPECT_EQ("    Please open a Database!    ", prompts.messages[0].text);
    EXPECT_EQ("No Database Selected", prompts.messages[0].title);

    newDatabase();
    monitor.setWindowOpen(Monitor::DataWindow, true);
    QSignalSpy added(&monitor, &Monitor::sampleAdded);
    ASSERT_TRUE(monitor.StoreTestResult(test));
    EXPECT_EQ(1, monitor.currentSampleId());
    ASSERT_EQ(1, added.count());
    EXPECT_EQ(1, added[0][0].toInt());
    ASSERT_TRUE(monitor.StoreTestResult(test));

    const QString text = storedSamplesText();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(4, lines.size()) << text.toStdString();
    EXPECT_TRUE(lines[1].startsWith("Sample#"));
    // number, date (two cells), dielectric, ferrous, water, Wear, Contamination, Chemistry
    const QStringList cells = lines[3].split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(9, cells.size()) << lines[3].toStdString();
    EXPECT_EQ(QStringList({"2", "2.31", "12.0", "1.50", "10", "55", "10"}), QStringList{cells[0]} + cells.mid(3));
    EXPECT_EQ(2, storedSamplesText(1).count('\n') - 1) << "the newest only";
}

// The database line takes a typed server address; OK only with something typed.
TEST_F(MonitorStore, TheDatabaseLineTakesATypedServerAddress)
{
    WidgetPrompter widgets;
    setPrompter(&widgets);
    bool okWhenEmpty = true;
    QTimer::singleShot(0, [&] {
        auto* line = qobject_cast<DatabaseLocationDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(line, nullptr);
        okWhenEmpty = line->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        line->line()->setText(" postgresql://lab@dbhost/oillab ");
        line->accept();
    });
    FileDialogRequest request;
    request.serverAddress = true;
    const QString answer = prompter().openFileName(request);
    setPrompter(&prompts);
    EXPECT_FALSE(okWhenEmpty);
    EXPECT_EQ("postgresql://lab@dbhost/oillab", answer);
}

// "Create New Database" and "Open Database" with a server address typed with
// a password: the layout goes into an empty database only; the password is
// used, never shown or remembered.
class MonitorServer : public MonitorStore {
protected:
    void SetUp() override
    {
        if (test::serverAdminUri().isEmpty())
            GTEST_SKIP() << "no test server (QQC_TEST_PG_URI unset; scripts/pg_cluster.sh starts one)";
    }
    // The address with a password, which the test server does not ask for.
    static QString withPassword(const QString& uri) { return QString(uri).replace("://postgres@", "://postgres:secret@"); }
};

TEST_F(MonitorServer, CreateMakesTheLayoutInAnEmptyDatabaseAndRefusesOneThatHoldsTables)
{
    test::ServerDatabase empty, foreign;
    test::runSql(foreign.uri(), {"CREATE TABLE invoices (id INTEGER PRIMARY KEY)"});

    prompts.fileNames = {withPassword(empty.uri()), withPassword(foreign.uri()), withPassword(empty.uri())};
    monitor.mnuCreateDB_Click();
    ASSERT_TRUE(monitor.sampleDatabase());
    EXPECT_TRUE(prompts.messages.empty()) << prompts.texts().join(" / ").toStdString();
    EXPECT_TRUE(prompts.fileRequests[0].serverAddress);
    EXPECT_EQ("QuorvelQC Monitor - " + empty.uri(), monitor.databaseTitle());
    EXPECT_EQ(empty.uri(), iniDatabaseFile());
    EXPECT_EQ(1, countRows(monitor, "AlarmSets"));

    monitor.mnuCreateDB_Click();   // another program's database: refused, untouched
    ASSERT_EQ(1u, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[0].text.contains("not empty and holds no sample database")) << prompts.messages[0].text.toStdString();
    EXPECT_FALSE(prompts.messages[0].text.contains("secret"));
    EXPECT_EQ("1", test::committedValue(foreign.uri(), "SELECT COUNT(*) FROM information_schema.tables WHERE "
                                                       "table_schema = current_schema()").toString());
    EXPECT_EQ(empty.uri(), monitor.sampleDatabase()->database().path());

    monitor.closeDatabase();
    monitor.mnuCreateDB_Click();   // ours already: refused too, and kept
    ASSERT_EQ(2u, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[1].text.contains("already holds a sample database")) << prompts.messages[1].text.toStdString();
    EXPECT_EQ(empty.uri(), iniDatabaseFile());

    prompts.fileNames = {withPassword(empty.uri())};
    monitor.mnuDBOpen_Click();
    ASSERT_TRUE(monitor.sampleDatabase());
    EXPECT_EQ("QuorvelQC Monitor - " + empty.uri(), monitor.databaseTitle());
    EXPECT_EQ(empty.uri(), iniDatabaseFile());
    monitor.closeDatabase();   // before the test databases are dropped
}
