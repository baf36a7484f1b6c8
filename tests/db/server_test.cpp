// What only a database server does: addresses, refusals, the time zone of a
// station, a lost connection, and copying a laboratory between a file and
// a server. Skipped without the test server.
#include "db/database_copy.h"
#include "db/server_uri.h"
#include "db_fixture.h"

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

TEST_F(Server, ALaboratoryCopiedToTheServerAndBackKeepsEveryRowAndItsNumbers)
{
    // A file with samples, a customer and a deleted sample's number gap.
    {
        auto s = openStore();
        Transaction t(s->database());
        for (int i = 0; i < 30; ++i)
            s->storeTestResult(test::sampleRecord(200 + i, 10 + i, 100, i % 8), QDateTime(QDate(2026, 3, 1), QTime(8, i)));
        s->database().execute("INSERT INTO Customers (Lastname, City) VALUES ('Nakamura', 'Sendai')");
        s->database().execute("DELETE FROM Samples WHERE SampleID = 30");
        t.commit();
    }
    const auto rows = [](Database& db, const QString& table) -> std::string {
        QStringList out;
        QSqlQuery q(db.connection());
        EXPECT_TRUE(q.exec("SELECT * FROM " + db.ident(table)));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                row << (v.isNull() ? "null" : v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODate) : v.toString());
            }
            out << row.join('|');
        }
        out.sort();
        return out.join('\n').toStdString();
    };
    qint64 reported = 0;
    auto file = Database::open(path);
    auto onServer = openCopyTarget(uri(), test::builtTemplate());
    const qint64 copied = copyDataTables(*file, *onServer, [&](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        reported = done;
        return true;
    });
    EXPECT_EQ(copied, reported);
    for (const QString& table : dataTables())
        EXPECT_EQ(rows(*file, table), rows(*onServer, table)) << table.toStdString();
    EXPECT_EQ(DbErr::DuplicateKey, failure([&] { copyDataTables(*file, *onServer); })) << "never into a used database";

    // The next sample on the server follows the highest copied number.
    onServer.reset();
    {
        auto s = openAt(uri());
        Transaction t(s->database());
        EXPECT_EQ(31, s->storeTestResult(test::sampleRecord(231, 12, 150, 5), QDateTime::currentDateTime()))
            << "the deleted sample's number is not handed out again";
    }
    // And back into a new file.
    auto server = Database::open(uri());
    auto back = openCopyTarget(home.file("back.mdb"), test::builtTemplate());
    copyDataTables(*server, *back);
    for (const QString& table : dataTables())
        EXPECT_EQ(rows(*file, table), rows(*back, table)) << table.toStdString();
}
