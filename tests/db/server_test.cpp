// What only a database server does: addresses, refusals, the time zone of a
// station, a lost connection, and copying a laboratory between a file and
// a server. Skipped without the test server.
#include "db/database_copy.h"
#include "db/row_appender.h"
#include "db/server_uri.h"
#include "db_fixture.h"

#include <QSqlField>
#include <QSqlIndex>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace qqc;
using namespace qqc::db;

namespace {

class Server : public test::TemplateCopy {
protected:
    std::unique_ptr<test::ServerDatabase> server;

    void SetUp() override
    {
        TemplateCopy::SetUp();
        if (test::serverAdminUri().isEmpty())
            GTEST_SKIP() << "no test server (QQC_TEST_PG_URI unset; scripts/pg_cluster.sh starts one)";
        server = std::make_unique<test::ServerDatabase>();
    }
    QString uri() const { return server->uri(); }

    static int failure(const std::function<void()>& f, QString* text = nullptr)
    {
        try {
            f();
        } catch (const DbError& e) {
            if (text)
                *text = e.description();
            return e.number();
        }
        return 0;
    }
};

// Sets the process's time zone while it lives.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : old_(qgetenv("TZ")) { set(zone); }
    ~ZoneScope() { old_.isEmpty() ? unset() : set(old_.constData()); }

private:
    static void set(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    static void unset()
    {
        qunsetenv("TZ");
        tzset();
    }
    QByteArray old_;
};

std::unique_ptr<SampleDatabase> openAt(const QString& where)
{
    auto status = SampleDatabase::OpenStatus::NeedsUpgrade;
    return SampleDatabase::open(where, status);
}

} // namespace

TEST(ServerAddress, PasswordsAreNeverShownAndTheAddressIsReadWhole)
{
    EXPECT_EQ("postgresql://lab@db.example:5433/samples?sslmode=require",
              displayUri("postgresql://lab:s3cret@db.example:5433/samples?sslmode=require"));
    EXPECT_EQ("postgres://lab@/samples?host=/run/pg", displayUri("postgres://lab@/samples?host=/run/pg&password=x"));
    EXPECT_EQ("/data/lab.mdb", displayUri("/data/lab.mdb"));

    ServerAddress a;
    ASSERT_TRUE(parseServerUri("postgresql://lab:s3cret@db.example:5433/samples?sslmode=require&connect_timeout=2", a));
    EXPECT_EQ("db.example", a.host);
    EXPECT_EQ(5433, a.port);
    EXPECT_EQ("lab", a.user);
    EXPECT_EQ("s3cret", a.password);
    EXPECT_EQ("samples", a.database);
    EXPECT_EQ("sslmode=require;connect_timeout=2", a.options);
    EXPECT_FALSE(parseServerUri("/data/lab.mdb", a));
}

TEST_F(Server, ATypedPasswordIsUsedButNeitherShownNorKept)
{
    createServerDatabase(uri(), test::builtTemplate());
    QString withPassword = uri();
    withPassword.replace("postgres@", "postgres:typed-secret@");
    auto s = openAt(withPassword);
    ASSERT_TRUE(s);
    EXPECT_EQ(uri(), s->path());
    EXPECT_FALSE(s->path().contains("typed-secret"));
}

TEST_F(Server, UnreachableForeignAndOccupiedDatabasesAreRefusedClearlyAndUntouched)
{
    QString text;
    EXPECT_EQ(DbErr::ServerUnavailable,
              failure([] { Database::open("postgresql://nobody:pw@127.0.0.1:1/none?connect_timeout=2"); }, &text));
    EXPECT_TRUE(text.contains("127.0.0.1")) << text.toStdString();
    EXPECT_FALSE(text.contains("pw@")) << text.toStdString();

    // A database of another program: not opened, not made into ours.
    test::runSql(uri(), {"CREATE TABLE inventory (item INTEGER PRIMARY KEY, name TEXT)",
                         "INSERT INTO inventory VALUES (1, 'pump')"});
    EXPECT_EQ(DbErr::NotADatabase, failure([&] { openAt(uri()); }, &text));
    EXPECT_TRUE(text.contains("no sample database")) << text.toStdString();
    EXPECT_EQ(DbErr::NotADatabase, failure([&] { createServerDatabase(uri(), test::builtTemplate()); }, &text));
    EXPECT_TRUE(text.contains("untouched")) << text.toStdString();
    auto db = Database::open(uri());
    EXPECT_EQ(1, db->queryValue("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'").toInt());
    EXPECT_EQ("pump", db->queryValue("SELECT name FROM inventory").toString());
    EXPECT_EQ(DbErr::NotOnThisDatabase, failure([&] { Database::compact(uri(), home.file("c.mdb")); }));
}

TEST_F(Server, StationsInOtherTimeZonesReadTheLocalTimeTheyStored)
{
    createServerDatabase(uri(), test::builtTemplate());
    const QDateTime at(QDate(2026, 7, 1), QTime(8, 15, 30));
    qint32 id = 0;
    {
        ZoneScope zone("America/New_York");
        auto s = openAt(uri());
        Transaction t(s->database());
        id = s->storeTestResult(test::sampleRecord(231, 12, 150, 5), at);
        t.commit();
    }
    ZoneScope zone("Asia/Tokyo");
    auto s = openAt(uri());
    auto rs = s->database().openTable("Samples");
    ASSERT_TRUE(rs->seek({id}));
    EXPECT_EQ(at, rs->value("SampleDate").toDateTime());
    EXPECT_EQ("2026-07-01T08:15:30", rs->value("SampleDate").toString());
    EXPECT_EQ(id, s->heldTestId(test::sampleRecord(231, 12, 150, 5), at)) << "the spool's check finds it";
}

TEST_F(Server, ALostConnectionIsReopenedAndATransactionCutByItStoresNothing)
{
    createServerDatabase(uri(), test::builtTemplate());
    auto s = openAt(uri());
    const auto cut = [&] {
        test::runSql(test::serverAdminUri(),
                     {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '"
                      + uri().section('/', 3).section('?', 0, 0) + "' AND pid <> pg_backend_pid()"});
    };
    // Cut in the middle of a test: nothing of it is stored, the error says so.
    QString text;
    const int number = failure([&] {
        Transaction t(s->database());
        s->AddNewSample(QDateTime::currentDateTime());
        cut();
        try {
            s->storeTestResult(test::sampleRecord(231, 12, 150, 5), QDateTime::currentDateTime());
        } catch (const RoutineFailure& f) {
            throw DbError(f.number, f.description);
        }
        t.commit();
    }, &text);
    EXPECT_EQ(DbErr::DiskIo, number) << text.toStdString();
    EXPECT_EQ(0, s->database().transactionDepth());
    // The next command gets a new connection; the cursors go on.
    Transaction t(s->database());
    const qint32 id = s->storeTestResult(test::sampleRecord(231, 12, 150, 5), QDateTime::currentDateTime());
    t.commit();
    EXPECT_EQ(1, s->database().queryValue("SELECT COUNT(*) FROM Samples").toInt());
    EXPECT_TRUE(s->findSample(id).found);
}

namespace {

TEST_F(Server, ABulkLoadThatFailsStoresNothingAndTheConnectionGoesOn)
{
    createServerDatabase(uri(), test::builtTemplate());
    auto db = Database::open(uri());
    // Rows of half a kilobyte: a few thousand fill several batches.
    const auto load = [&](int rows, int distinctKeys, bool callerFails) {
        Transaction t(*db);
        RowAppender customers(*db, "Customers", {"CustomerID", "Lastname"});
        for (int i = 0; i < rows; ++i)
            customers.append({i % distinctKeys + 1, QString("Lab %1 ").arg(i) + QString(500, 'x')});
        if (callerFails)
            throw DbError(DbErr::Generic, "the caller failed with its batches sent");
        customers.finish();
        t.commit();
    };
    EXPECT_EQ(DbErr::DuplicateKey, failure([&] { load(3001, 3000, false); })) << "a key twice in the last batch";
    EXPECT_EQ(DbErr::Generic, failure([&] { load(3000, 3000, true); }));
    EXPECT_EQ(0, db->queryValue("SELECT COUNT(*) FROM Customers").toInt());
    load(3000, 3000, false);
    EXPECT_EQ(3000, db->queryValue("SELECT COUNT(*) FROM Customers").toInt());
}

// A laboratory of 100,000 samples (fewer under the sanitizers, which run
// the same road many times slower).
#ifdef __SANITIZE_ADDRESS__
constexpr int LabSamples = 5000;
#else
constexpr int LabSamples = 100000;
#endif

// Adds `count` samples after the highest SampleID, each with seven detail
// values and test tables of a real test's length; their comments hold what
// a bulk load must carry whole: null and empty, tabs, line breaks, quotes,
// backslashes and characters beyond ASCII.
void addLabSamples(const QString& file, int count)
{
    test::runSql(file, {QString(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Samples (SampleID, SampleNum, SampleDate, EquipmentID, UnitUsage, OilUsage, OilAdded, RefID,"
        " RefDielectric, AlarmID, CustomerID, WearSev, ContamSev, ChemSev, Comments, raw8700, Temp, Calc8700, PCCalc,"
        " Rslt8700, PCRslt, CalData) "
        "SELECT (SELECT MAX(SampleID) FROM Samples) + i, i, strftime('%Y-%m-%dT%H:%M:%S', '2020-01-01', (i * 1201) || ' seconds'),"
        " 'PUMP-' || (i % 250), (i * 7) % 5000, NULL, CASE WHEN i % 9 = 0 THEN 2 ELSE -1 END, 1, 2.2 + i / 7e5, 1,"
        " NULLIF(i % 3, 0), i % 4 - 1, (i % 13) / 3.0, -1,"
        " CASE i % 6 WHEN 0 THEN NULL WHEN 1 THEN '' WHEN 2 THEN 'tab' || char(9) || 'and\\back\\slash'"
        "  WHEN 3 THEN 'left, \"hot\"' || char(13, 10) || 'side' WHEN 4 THEN 'Öl gewechselt – 油' ELSE 'checked' END,"
        " i || ',' || replace(hex(zeroblob(300)), '00', '31234,'), '25,26,25', '1,2,3,4,5,6,7,8,9', '1,2,3,4,5,6,7,8,9',"
        " '231,12,150,0,0', '231,12,150,0,0', '3500,2900,220,300' FROM n").arg(count),
        "INSERT INTO SampleDetails (SampleID, ParmID, Value, Severity) SELECT s.SampleID, p.ParmID,"
        " (s.SampleID % 997) / 7.0, s.SampleID % 5 FROM Samples s, (SELECT ParmID FROM Parameters WHERE ParmID < 100) p"
        " WHERE s.SampleID > 30"});
}

// Every row of every data table of `a` and `b`, read in key order side by
// side: "" when they are the same, else the first row that differs.
std::string firstDifference(Database& a, Database& b)
{
    const auto text = [](const QSqlQuery& q, int columns) {
        QStringList row;
        for (int i = 0; i < columns; ++i) {
            const QVariant v = q.value(i);
            row << (v.isNull() ? "null" : v.toString());
        }
        return row.join('|');
    };
    for (const QString& table : dataTables()) {
        const QSqlIndex key = a.connection().primaryIndex(a.onServer() ? table.toLower() : table);
        // The columns as the server has them (or the first file's).
        Database& typed = b.onServer() ? b : a;
        const QSqlRecord columns = typed.connection().record(typed.onServer() ? table.toLower() : table);
        QStringList order, names, serverNames;
        for (int i = 0; i < key.count(); ++i)
            order << key.fieldName(i);
        for (int i = 0; i < columns.count(); ++i) {
            names << columns.fieldName(i);
            // A server's dates as the text a file holds.
            serverNames << (columns.field(i).metaType().id() == QMetaType::QDateTime
                                ? QString("to_char(%1, 'YYYY-MM-DD\"T\"HH24:MI:SS')").arg(columns.fieldName(i))
                                : columns.fieldName(i));
        }
        QSqlQuery qa(a.connection()), qb(b.connection());
        qa.setForwardOnly(true);
        qb.setForwardOnly(true);
        const auto select = [&](Database& db) {
            return QString("SELECT %1 FROM %2 ORDER BY %3")
                .arg((db.onServer() ? serverNames : names).join(", "), db.ident(table), order.join(", "));
        };
        if (!qa.exec(select(a)) || !qb.exec(select(b)))
            return table.toStdString() + ": " + (qa.lastError().text() + qb.lastError().text()).toStdString();
        for (qint64 row = 0;; ++row) {
            const bool moreA = qa.next(), moreB = qb.next();
            if (!moreA && !moreB)
                break;
            const QString ta = moreA ? text(qa, names.size()) : "<none>", tb = moreB ? text(qb, names.size()) : "<none>";
            if (ta != tb)
                return QString("%1 row %2:\n  %3\n  %4").arg(table).arg(row).arg(ta.left(300), tb.left(300)).toStdString();
        }
    }
    return {};
}

} // namespace

TEST_F(Server, ALaboratoryCopiedToTheServerAndBackKeepsEveryRowAndItsNumbers)
{
    // A file with samples stored as a station stores them, a customer, a
    // deleted sample's number gap, and a laboratory's worth of samples.
    {
        auto s = openStore();
        Transaction t(s->database());
        for (int i = 0; i < 30; ++i)
            s->storeTestResult(test::sampleRecord(200 + i, 10 + i, 100, i % 8), QDateTime(QDate(2026, 3, 1), QTime(8, i)));
        s->database().execute("INSERT INTO Customers (Lastname, City) VALUES ('Nakamura', 'Sendai')");
        s->database().execute("DELETE FROM Samples WHERE SampleID = 30");
        t.commit();
    }
    addLabSamples(path, LabSamples);
    const qint64 highest = 29 + LabSamples;
    qint64 reported = 0;
    auto file = Database::open(path);
    ASSERT_EQ(highest, file->queryValue("SELECT MAX(SampleID) FROM Samples").toLongLong());
    auto onServer = openCopyTarget(uri(), test::builtTemplate());
    const qint64 copied = copyDataTables(*file, *onServer, [&](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        reported = done;
        return true;
    });
    EXPECT_EQ(copied, reported);
    EXPECT_EQ("", firstDifference(*file, *onServer));
    EXPECT_EQ(DbErr::DuplicateKey, failure([&] { copyDataTables(*file, *onServer); })) << "never into a used database";

    // The next sample on the server follows the highest copied number.
    onServer.reset();
    {
        auto s = openAt(uri());
        Transaction t(s->database());
        EXPECT_EQ(highest + 1, s->storeTestResult(test::sampleRecord(231, 12, 150, 5), QDateTime::currentDateTime()))
            << "no copied number is handed out again";
    }
    // And back into a new file.
    auto server = Database::open(uri());
    auto back = openCopyTarget(home.file("back.mdb"), test::builtTemplate());
    copyDataTables(*server, *back);
    EXPECT_EQ("", firstDifference(*file, *back));
}
