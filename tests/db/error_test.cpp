// How engine results and the layer's own checks become exceptions, and the
// settings component's checks.
#include "db_errors.h"
#include "db_fixture.h"
#include "db_settings.h"
#include "dbe_recorder.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dbtest;

namespace {

// Gives the engine's own text for a status code, so expected messages follow whatever text the
// engine has for that code instead of repeating it as a literal.
QString EngineText(int32_t code) { return QString::fromLatin1(DbeStatusText(code)); }

// The thread's last error text as the engine keeps it.
QString LastErrorText() {
    // The buffer is zero-filled so the text stays terminated when the engine writes fewer bytes or
    // none. The length passes the whole buffer size in, and the returned code is ignored because
    // only the text is compared.
    char text[601] = {};
    uint16_t length = sizeof text;
    uint32_t code = 0;
    DbeRealApi().DbeGetLastError(&code, text, &length);
    return QString::fromLatin1(text);
}

// Runs the action and returns the exception of type E it throws, so a test can read the
// exception's fields afterwards. Because E is caught before std::exception, an E derived from it
// is returned rather than reported. Any other std::exception fails the test and is rethrown. A
// normal return also fails the test and then throws, so the caller never reads a default-built E.
// Exceptions outside std::exception pass through untouched.
template <typename E>
E Caught(const std::function<void()> &action) {
    try {
        action();
    } catch (const E &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "another exception: " << e.what();
        throw;
    }
    ADD_FAILURE() << "no exception";
    throw std::runtime_error("no exception");
}

// Before each test the host folder is filled and a form is built over it, with the articles
// ordered by the ARTN index. Members are destroyed in reverse order, so the recorder goes first
// and the form goes before the folder it was opened on.
class HostErrors : public ::testing::Test {
protected:
    void SetUp() override {
        FillHost(folder);
        form = std::make_unique<HostForm>(folder.Path());
        // Several tests depend on this order; the index-field test checks that a failed change
        // keeps it.
        form->articles->SetIndexName(QStringLiteral("ARTN"));
    }

    HostFolder folder;
    std::unique_ptr<HostForm> form;
    DbeRecorder rec;
};

// --- engine errors ----------------------------------------------------------

TEST_F(HostErrors, AFailedPostNamesTheCursorAndCarriesTheEnginesCode) {
    TDbTable &t = *form->articles;
    ASSERT_TRUE(t.Locate(QStringLiteral("ID"), 2, 0));
    t.Edit();
    t.FieldByName(QStringLiteral("ARTN"))->SetAsString(QStringLiteral("NEU-1"));
    // Only the next DbeWriteRecord fails with the lock code; the second Post further down goes
    // through, which shows the failure was used up by one call.
    rec.Fail("DbeWriteRecord", DBE_E_RECORD_LOCKED, {}, 1);
    const auto e = Caught<EDbEngineError>([&] { t.Post(); });
    // The message is the cursor's name, a colon and a space, then the engine's text for the code.
    EXPECT_EQ(e.message(), QStringLiteral("Table_ARTMAIN: ") + EngineText(DBE_E_RECORD_LOCKED));
    EXPECT_EQ(e.ErrorCode(), DBE_E_RECORD_LOCKED);
    EXPECT_EQ(e.CursorName(), QStringLiteral("Table_ARTMAIN"));
    EXPECT_EQ(e.OwnerName(), QStringLiteral("FMain"));
    EXPECT_EQ(e.TableName(), QStringLiteral("ArtikelMain.TBL"));
    EXPECT_EQ(e.DatabasePath(), folder.Path());
    // The cursor stays in edit state with the value in its buffer.
    EXPECT_EQ(t.State(), TDataSetState::dsEdit);
    EXPECT_EQ(t.FieldByName(QStringLiteral("ARTN"))->AsString(), QStringLiteral("NEU-1"));
    // Posting again with the unchanged buffer shows that the failed post lost nothing the user
    // typed.
    t.Post();
    EXPECT_EQ(t.FieldByName(QStringLiteral("ARTN"))->AsString(), QStringLiteral("NEU-1"));
}

TEST_F(HostErrors, TheCodeTheEngineReportsReplacesTheResult) {
    // The comma expression first sets the thread's last error to an I/O code with its own text,
    // then returns 1. The test expects the exception to carry that stored code and text, not the
    // returned 1 or the engine's standard text.
    rec.hooks.DbeGetRecordCount = [](DBEHANDLE, uint16_t, uint32_t *) {
        return DbeRealApi().DbeSetLastError(DBE_E_IO, "disk on fire"), 1;
    };
    const auto e = Caught<EDbEngineError>([&] { form->articles->RecordCount(); });
    EXPECT_EQ(e.ErrorCode(), DBE_E_IO);
    EXPECT_EQ(e.message(), QStringLiteral("Table_ARTMAIN: disk on fire"));
}

// A remote server type pointed at a local folder fails to connect. No cursor is involved, so the
// message is the engine's last error text with no "name: " prefix and no cursor name.
TEST(ConnectionErrors, AFailedConnectHasTheEnginesTextWithoutPrefix) {
    HostFolder folder;
    TComponent owner;
    TDbConnection connection(&owner);
    connection.SetName(QStringLiteral("DbConnection"));
    connection.DbServerTypes = TDbServerTypes{TDbServerType::stDB_REMOTE};
    connection.SetConnectPath(folder.Path());
    const auto e = Caught<EDbEngineError>([&] { connection.SetIsConnected(true); });
    EXPECT_EQ(e.ErrorCode(), DBE_E_SERVER_UNAVAILABLE);
    EXPECT_FALSE(e.message().isEmpty());
    EXPECT_EQ(e.message(), LastErrorText());
    EXPECT_TRUE(e.CursorName().isEmpty());
    EXPECT_FALSE(connection.IsConnected());
}

// A cursor whose class lookup, which the building of an error makes, runs
// a failing engine call: the engine fails while the error is being built.
class TablePoisoningItsOwnError : public TDbTable {
public:
    using TDbTable::TDbTable;
    // The override is called while the outer error is being built. It disarms first, so the nested
    // engine call and the nested error cannot run this trap again. It records what DbeCheck and a
    // directly built error do during that time. The fields are mutable because metaObject is
    // const.
    const QMetaObject *metaObject() const override {
        if (armed) {
            armed = false;
            const int32_t rc = Dbe().DbeGotoTop(0xDEAD);
            innerResult = rc;
            try {
                // The const_cast is needed because metaObject is const, while DbeCheck and the
                // error constructor take a non-const cursor.
                DbeCheck(const_cast<TablePoisoningItsOwnError *>(this), rc);
                innerReturned = true;
            } catch (...) {
                innerRaised = true;
            }
            const EDbEngineError nested(const_cast<TablePoisoningItsOwnError *>(this),
                                        QStringLiteral("nested"), 77);
            nestedMessage = nested.message();
            nestedCode = nested.ErrorCode();
        }
        return TDbTable::metaObject();
    }
    // The armed flag is a one-shot trigger; the other fields hold what happened inside the trap,
    // for the test to read.
    mutable bool armed = false, innerReturned = false, innerRaised = false;
    mutable int32_t innerResult = 0, nestedCode = -1;
    mutable QString nestedMessage = QStringLiteral("unset");
};

TEST(ErrorGuard, AnEngineFailureWhileBuildingAnErrorRaisesNothingMore) {
    HostFolder folder;
    TComponent owner;
    owner.SetName(QStringLiteral("FMain"));
    TDbConnection connection(&owner);
    connection.DbServerTypes = TDbServerTypes{TDbServerType::stDB_LOCAL};
    connection.SetConnectPath(folder.Path());
    TablePoisoningItsOwnError table(&owner);
    table.SetName(QStringLiteral("Table_ARTMAIN"));
    table.SetTableName(QStringLiteral("ArtikelMain.TBL"));
    table.SetDbConnection(&connection);
    table.SetActive(true);

    // Arming only after SetActive keeps the setup's own work from using up the single shot.
    table.armed = true;
    const auto e = Caught<EDbEngineError>([&] { DbeCheck(&table, Dbe().DbeSkip(0xBEEF, 1)); });
    // The armed flag is false only if building the error asked for the cursor's class, which shows
    // that the trap really ran during construction.
    EXPECT_FALSE(table.armed) << "the error was built without asking the cursor's class";
    EXPECT_EQ(table.innerResult, DBE_E_INVALID_HANDLE);
    // Inside the construction, DbeCheck returned normally on a failing result, and an error built
    // directly came out with an empty message. Nested failures are swallowed instead of replacing
    // the outer error.
    EXPECT_TRUE(table.innerReturned);
    EXPECT_FALSE(table.innerRaised);
    EXPECT_TRUE(table.nestedMessage.isEmpty());
    // The outer error keeps its message, code and the details gathered
    // after the failure.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Table_ARTMAIN: ") +
                                       EngineText(DBE_E_INVALID_HANDLE)))
        << e.what();
    EXPECT_EQ(e.ErrorCode(), DBE_E_INVALID_HANDLE);
    EXPECT_EQ(e.TableName(), QStringLiteral("ArtikelMain.TBL"));
    // Afterwards errors are built again.
    const auto next = Caught<EDbEngineError>([&] { DbeCheck(&table, Dbe().DbeSkip(0xBEEF, 1)); });
    EXPECT_EQ(next.ErrorCode(), DBE_E_INVALID_HANDLE);
    EXPECT_FALSE(next.message().isEmpty());
}

// --- the layer's own messages -------------------------------------------------

struct LayerCase {
    const char *name;
    std::function<void(HostForm &, DbeRecorder &)> action;
    QString message;  // after "Table_ARTMAIN: " unless `bare`
    int32_t code = DBE_E_LAYER_ERROR;
    bool bare = false;  // raised without a cursor
};
// PrintTo lets gtest name a failing case by its name field instead of dumping the struct's bytes.
void PrintTo(const LayerCase &c, std::ostream *os) { *os << c.name; }

class LayerMessages : public ::testing::TestWithParam<LayerCase> {};

// Each case builds its own folder, form and recorder, so hooks and failures set by one case cannot
// reach another.
TEST_P(LayerMessages, CarryTheCursorsNameAndTheirCode) {
    const LayerCase &c = GetParam();
    HostFolder folder;
    FillHost(folder);
    HostForm form(folder.Path());
    DbeRecorder rec;
    const auto e = Caught<EDbEngineError>([&] { c.action(form, rec); });
    // A bare case expects only the text; any other case expects the "Table_ARTMAIN: " prefix in
    // front of it.
    EXPECT_EQ(e.message(), (c.bare ? QString() : QStringLiteral("Table_ARTMAIN: ")) + c.message);
    EXPECT_EQ(e.ErrorCode(), c.code);
}

// Opens the cursor's table a second time through the opening hook.
class OpenTwice : public TDbTable {
public:
    using TDbTable::TDbTable;
    // InternalOpen is reached through this subclass, so the opening hook can be run on a cursor
    // that is already open.
    void OpenAgain() { InternalOpen(); }
};

void ReopenArticles(HostForm &form) {
    // The cursor is created with the form's owner as parent and is not deleted here. It has the
    // articles' name and table, so the expected prefix matches.
    auto *t = new OpenTwice(form.owner.get());
    t->SetName(QStringLiteral("Table_ARTMAIN"));
    t->SetTableName(QStringLiteral("ArtikelMain.TBL"));
    t->SetDbConnection(form.connection);
    t->SetActive(true);
    t->OpenAgain();
}

void FreshArticles(HostForm &form, const QString &tableName, bool withConnection) {
    auto *t = new TDbTable(form.owner.get());
    t->SetName(QStringLiteral("Table_ARTMAIN"));
    t->SetTableName(tableName);
    // Leaving the connection out gives the cursor no path at all, which the NoPath case relies on.
    if (withConnection) t->SetDbConnection(form.connection);
    t->SetActive(true);
}

TField *Field(HostForm &form, const char *name) {
    return form.articles->FieldByName(QString::fromLatin1(name));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LayerMessages,
    ::testing::Values(
        LayerCase{"AlreadyOpen", [](HostForm &f, DbeRecorder &) { ReopenArticles(f); },
                  QStringLiteral("Table is already open.")},
        LayerCase{"MissingTableName",
                  [](HostForm &f, DbeRecorder &) { FreshArticles(f, QString(), true); },
                  QStringLiteral("Missing TableName property")},
        LayerCase{"NoPath",
                  [](HostForm &f, DbeRecorder &) {
                      // No DatabaseName is set either, so activation has neither source of a path.
                      FreshArticles(f, QStringLiteral("ArtikelMain.TBL"), false);
                  },
                  QStringLiteral("One of the DatabaseName property or the DbConnection property "
                                 "must have a value.")},
        LayerCase{
            "TableNameWhileOpen",
            [](HostForm &f, DbeRecorder &) { f.articles->SetTableName(QStringLiteral("x.TBL")); },
            QStringLiteral("Cannot perform this operation on an open dataset")},
        LayerCase{"ConnectionWhileOpen",
                  [](HostForm &f, DbeRecorder &) { f.articles->SetDbConnection(nullptr); },
                  QStringLiteral("Table must not be Active.")},
        LayerCase{"IndexFieldNames",
                  [](HostForm &f, DbeRecorder &) {
                      // The field list matches no index. The message repeats the list exactly as
                      // given, with no space after the colon.
                      f.articles->SetIndexFieldNames(QStringLiteral("EINH;GRUP"));
                  },
                  QStringLiteral("Not a valid index field name:EINH;GRUP")},
        LayerCase{
            "WriteInBrowse",
            [](HostForm &f, DbeRecorder &) { Field(f, "ARTN")->SetAsString(QStringLiteral("X")); },
            QStringLiteral("Dataset not in edit mode")},
        LayerCase{"UnknownFieldType",
                  [](HostForm &f, DbeRecorder &r) {
                      r.hooks.DbeGetFieldType = [](DBEHANDLE t, const char *field, uint16_t *type) {
                          // The real call runs first, so the return code and every other field
                          // stay genuine. Only field 2's type is replaced, and the 99 reappears in
                          // the message.
                          const int32_t rc = DbeRealApi().DbeGetFieldType(t, field, type);
                          if (field == DBE_FIELD(2)) *type = 99;
                          return rc;
                      };
                      FreshArticles(f, QStringLiteral("ArtikelMain.TBL"), true);
                  },
                  QStringLiteral("Unknown field type (99) encountered.")},
        LayerCase{
            "BlobWriteInBrowse",
            [](HostForm &f, DbeRecorder &) {
                // The articles are in browse state here, so write mode is refused.
                f.articles->CreateBlobStream(Field(f, "MEM"), TBlobStreamMode::bmWrite);
            },
            QStringLiteral("Table must be in Edit or Insert state to open blob stream in Write "
                           "Mode.")},
        LayerCase{"BlobOnString",
                  [](HostForm &f, DbeRecorder &) {
                      f.articles->CreateBlobStream(Field(f, "ARTN"), TBlobStreamMode::bmRead);
                  },
                  QStringLiteral("Invalid blob open on non-blob field.")},
        LayerCase{"WriteToReadStream",
                  [](HostForm &f, DbeRecorder &) {
                      auto s = f.articles->CreateBlobStream(Field(f, "MEM"), TBlobStreamMode::bmRead);
                      // The read-only stream raises on its own, without a cursor, so the case is
                      // bare.
                      s->Write("x", 1);
                  },
                  QStringLiteral("Error modifying read only blob."), DBE_E_LAYER_ERROR, true},
        LayerCase{"NoUpdatePermission",
                  [](HostForm &f, DbeRecorder &r) {
                      r.hooks.DbeGetTableOpenOptions = [](DBEHANDLE, uint32_t *o) {
                          // The comma expression stores insert-only options and reports success.
                          // Close and Open make the cursor read the options again, and Edit is
                          // then refused with the permission code.
                          return *o = DBE_INSERT_ALLOWED, 0;
                      };
                      f.articles->Close();
                      f.articles->Open();
                      f.articles->Edit();
                  },
                  QStringLiteral("Update permission not granted on this table."),
                  DBE_E_PERMISSION_DENIED},
        LayerCase{"StaticView",
                  [](HostForm &f, DbeRecorder &r) {
                      // Edit takes a record lock, so the static-view code from DbeLockRecord turns
                      // into the layer's static VIEW message.
                      r.Fail("DbeLockRecord", DBE_E_STATIC_VIEW);
                      f.articles->Edit();
                  },
                  QStringLiteral("This table is based on a static VIEW. Static VIEWs can not be "
                                 "updated."),
                  DBE_E_STATIC_VIEW}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostErrors, AnUnknownIndexFieldListKeepsThePreviousOrder) {
    EXPECT_THROW(form->articles->SetIndexFieldNames(QStringLiteral("EINH")), EDbEngineError);
    EXPECT_EQ(form->articles->IndexName(), QStringLiteral("ARTN"));
    // Six records in the walk, with 2 first and 4 last, match the ARTN order the fixture set. The
    // failed call neither changed the order nor dropped the filter-free view.
    const auto walk = Walk(*form->articles);
    ASSERT_EQ(walk.size(), 6u);
    EXPECT_EQ(walk.front().second, 2);
    EXPECT_EQ(walk.back().second, 4);
}

// A read or write in a temporary state (a handler's, a search's) that
// raises leaves the cursor in the state it was in, ready to walk.
struct TemporaryStateCase {
    const char *name;
    std::function<void(TDbTable &)> failing;
};
void PrintTo(const TemporaryStateCase &c, std::ostream *os) {
    *os << c.name;
}

// The fixture is reused so each case starts from a filled, ARTN-ordered articles cursor.
class TemporaryStates : public HostErrors,
                        public ::testing::WithParamInterface<TemporaryStateCase> {};

TEST_P(TemporaryStates, AreLeftWhenAnErrorPasses) {
    TDbTable &t = *form->articles;
    // The handlers stay installed after the throw. They are cleared below so the check walk cannot
    // raise again, and all six records show the cursor is usable.
    EXPECT_THROW(GetParam().failing(t), Exception);
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    t.OnCalcFields = nullptr;
    t.OnFilterRecord = nullptr;
    t.Filtered = false;
    EXPECT_EQ(Walk(t).size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TemporaryStates,
    ::testing::Values(
        TemporaryStateCase{"CalculatingFields",
                           [](TDbTable &t) {
                               // The handler raises as soon as First reads a record and calculates
                               // its fields.
                               t.OnCalcFields = [](TDataSet *) {
                                   throw EDatabaseError(QStringLiteral("no calculation"));
                               };
                               t.First();
                           }},
        TemporaryStateCase{"FilteringRecords",
                           [](TDbTable &t) {
                               // With filtering on, First calls the handler, which raises in the
                               // middle of the filter pass.
                               t.Filtered = true;
                               t.OnFilterRecord = [](TDataSet *, bool &) {
                                   throw EDatabaseError(QStringLiteral("no filter"));
                               };
                               t.First();
                           }},
        TemporaryStateCase{
            "LookingUpAnUnknownField",
            [](TDbTable &t) { t.Lookup(QStringLiteral("ID"), 4, QStringLiteral("NOSUCHFIELD")); }},
        TemporaryStateCase{
            "SeekingAheadATooLongKey",
            [](TDbTable &t) { t.SeekAhead(QStringLiteral("ARTN"), {QString(300, u'x')}); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostErrors, AnUnknownFieldTypeLeavesTheCursorClosedAndTheTableReleased) {
    // The table is closed first so that Open runs from scratch under the hook, and the recorder
    // sees only the calls Open makes.
    form->articles->Close();
    rec.hooks.DbeGetFieldType = [](DBEHANDLE t, const char *field, uint16_t *type) {
        const int32_t rc = DbeRealApi().DbeGetFieldType(t, field, type);
        *type = 99;
        return rc;
    };
    rec.Start();
    EXPECT_THROW(form->articles->Open(), EDbEngineError);
    rec.Stop();
    EXPECT_FALSE(form->articles->Active());
    // A handle of UINT32_MAX marks that no table is held. Together with exactly one DbeCloseTable,
    // it shows that the engine table opened during the failed Open was given back.
    EXPECT_EQ(form->articles->TableHandle(), UINT32_MAX);
    EXPECT_EQ(rec.CallsOf("DbeCloseTable").size(), 1u);
    // With the hook removed, the same cursor opens normally, so the failure left nothing stuck.
    rec.hooks.DbeGetFieldType = nullptr;
    form->articles->Open();
    EXPECT_EQ(form->articles->RecordCount(), 6);
}

TEST_F(HostErrors, AnOptimisticPostNoticesAChangeByAnotherCursor) {
    TDbTable &mine = *form->articles;
    // In optimistic mode, Edit does not hold the lock; Post checks at the end whether the record
    // changed in the meantime.
    mine.DbTableOptions().DbRecordLockingMode = TDbTableOptions::lmOptimistic;
    ASSERT_TRUE(mine.Locate(QStringLiteral("ID"), 4, 0));
    mine.Edit();
    mine.FieldByName(QStringLiteral("ARTN"))->SetAsString(QStringLiteral("MEIN"));
    {
        // The second form works on the same folder and is destroyed at the end of the block,
        // before this cursor posts.
        HostForm other(folder.Path());
        ASSERT_TRUE(other.articles->Locate(QStringLiteral("ID"), 4, 0));
        other.articles->Edit();
        other.articles->FieldByName(QStringLiteral("ARTN"))->SetAsString(QStringLiteral("DEIN"));
        other.articles->Post();
    }
    rec.Start();
    const auto e = Caught<EDbEngineError>([&] { mine.Post(); });
    EXPECT_EQ(e.message(), QStringLiteral("Table_ARTMAIN: Record was changed by another user."));
    EXPECT_EQ(e.ErrorCode(), DBE_E_RECORD_CHANGED);
    // The lock taken for the check is given back.
    const auto unlocks = rec.CallsOf("DbeUnlockRecord");
    ASSERT_EQ(unlocks.size(), 1u);
    // The unlock names this cursor's handle and 4, the value it located, so the check took the
    // lock on the edited record and released it.
    EXPECT_EQ(unlocks[0], "DbeUnlockRecord(" + std::to_string(mine.TableHandle()) + ",4)");
    mine.Cancel();
    // Cancel rereads the record and shows the other cursor's value, so the failed post wrote
    // nothing.
    EXPECT_EQ(mine.FieldByName(QStringLiteral("ARTN"))->AsString(), QStringLiteral("DEIN"));
}

// --- connection -------------------------------------------------------------

TEST(ConnectionErrors, ConnectingWithoutPathFailsAndStaysDisconnected) {
    TDbConnection connection;
    DbeRecorder rec;
    rec.Start();
    // The refusal comes before any engine call, which is why the recorder stays empty.
    const auto e = Caught<DbConnectionError>([&] { connection.SetIsConnected(true); });
    EXPECT_EQ(e.message(),
              QStringLiteral("Must specify connection string before getting a server connection."));
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_TRUE(rec.Calls().empty());
}

// A path cut to the engine's 254 characters could lead somewhere else: a
// server's connection string would lose its schema.
TEST(ConnectionErrors, AConnectPathTooLongForTheEngineIsRefusedNotCut) {
    // The string is 256 characters, two over the engine's limit, so cutting it would drop the end
    // of the options part.
    const QString server = QStringLiteral("host=127.0.0.1 dbname=firma ") + QString(200, u' ') +
                           QStringLiteral("options='-csearch_path=shop'");
    TDbConnection connection;
    connection.DbServerTypes = TDbServerTypes{TDbServerType::stDB_REMOTE};
    connection.SetConnectPath(server);
    DbeRecorder rec;
    rec.Start();
    const auto e = Caught<DbConnectionError>([&] { connection.SetIsConnected(true); });
    EXPECT_EQ(e.message(), QStringLiteral("The connect path is longer than 254 characters."));
    EXPECT_FALSE(connection.IsConnected());
    // DbeConnectEx is never called: the path is refused whole instead of being passed on cut
    // short.
    EXPECT_TRUE(rec.CallsOf("DbeConnectEx").empty());
}

// An error of a table on the server tells its connect path among its
// details: without the password.
TEST(ConnectionErrors, AnErrorsDetailsShowNoPassword) {
    const char *server = testsupport::TestServer();
    // Without a named server the test is skipped, not failed.
    if (!server)
        GTEST_SKIP() << "DBE_TEST_PG names no PostgreSQL server (scripts/test.sh starts one)";
    testsupport::PasswordRole role(server, "Geheim 1");
    // An empty error means the role with a password was created, so Keywords can give a working
    // connect string.
    ASSERT_EQ(role.error(), "");
    const QString path = QString::fromStdString(role.Keywords());
    TComponent owner;
    TDbConnection connection(&owner);
    connection.DbServerTypes = TDbServerTypes{TDbServerType::stDB_REMOTE};
    connection.SetConnectPath(path);
    TDbTable table(&owner);
    table.SetName(QStringLiteral("Fehlt"));
    table.SetTableName(QStringLiteral("NOSUCH.TBL"));
    table.SetDbConnection(&connection);
    const auto e = Caught<EDbEngineError>([&] { table.SetActive(true); });
    EXPECT_EQ(e.DatabasePath(),
              QString(path).replace(QStringLiteral("'Geheim 1'"), QStringLiteral("'****'")));
    EXPECT_FALSE(e.message().contains(QStringLiteral("Geheim"))) << e.message().toStdString();
}

TEST(ConnectionErrors, ThePathCannotChangeWhileConnected) {
    HostFolder folder;
    TDbConnection connection;
    connection.DbServerTypes = TDbServerTypes{TDbServerType::stDB_LOCAL};
    connection.SetConnectPath(folder.Path());
    connection.SetIsConnected(true);
    // The refused change leaves both the old path and the open connection in place.
    const auto e = Caught<DbConnectionError>([&] { connection.SetConnectPath(QStringLiteral("/tmp")); });
    EXPECT_EQ(e.message(), QStringLiteral(
                               "The TDbConnection.ConnectPath may not be changed when IsConnected is TRUE"));
    EXPECT_EQ(connection.ConnectPath(), folder.Path());
    EXPECT_TRUE(connection.IsConnected());
}

TEST(ConnectionErrors, AFailedDisconnectStillDisconnectsAndThenRaises) {
    HostFolder folder;
    FillHost(folder);
    HostForm form(folder.Path());
    bool afterDisconnect = false;
    form.connection->AfterDisconnect = [&](QObject *) { afterDisconnect = true; };
    DbeRecorder rec;
    // Only the next DbeDisconnect fails. The engine's text comes through without a prefix, since
    // no cursor is involved.
    rec.Fail("DbeDisconnect", DBE_E_INVALID_CONNECTION, {}, 1);
    const auto e = Caught<DbError>([&] { form.connection->SetIsConnected(false); });
    EXPECT_EQ(e.ErrorCode(), DBE_E_INVALID_CONNECTION);
    EXPECT_EQ(e.message(), EngineText(DBE_E_INVALID_CONNECTION));
    // Even though it raises, the disconnect is finished first: no handle, AfterDisconnect run,
    // cursors closed.
    EXPECT_FALSE(form.connection->IsConnected());
    EXPECT_EQ(form.connection->ConnectionHandle(), 0u);
    EXPECT_TRUE(afterDisconnect);
    EXPECT_FALSE(form.articles->Active());
}

// Connecting anew goes all the way or leaves nothing half open: a try that
// fails on the way leaves the connection down and every cursor closed, and
// the next try opens those that were open before the first, as they were
// set, and no other.
TEST(ConnectionErrors, AFailedReconnectLeavesAllClosedAndTheNextOneOpensTheSameCursors) {
    HostFolder folder;
    FillHost(folder);
    HostForm form(folder.Path());
    // Closing the bookings before any reconnect means a correct reconnect must leave them closed.
    form.bookings->Close();
    {
        // The recorder lives only in this block, so its failing DbeOpenTable cannot touch the
        // second Reconnect.
        DbeRecorder rec;
        // The articles open again, the settings do not.
        rec.Fail("DbeOpenTable", DBE_E_TABLE_LOCKED, {}, 1, 1);
        const auto e = Caught<EDbEngineError>([&] { form.connection->Reconnect(); });
        EXPECT_EQ(e.ErrorCode(), DBE_E_TABLE_LOCKED);
    }
    EXPECT_FALSE(form.connection->IsConnected());
    EXPECT_FALSE(form.articles->Active() || form.bookings->Active() || form.settings->Active());
    form.connection->Reconnect();
    EXPECT_TRUE(form.connection->SessionsAlive());
    EXPECT_TRUE(form.articles->Active() && form.settings->Active());
    EXPECT_FALSE(form.bookings->Active());
    // The settings come back with the index they had before the failed attempt, and the articles
    // can again locate ID 4.
    EXPECT_EQ(form.settings->IndexName(), QStringLiteral("IDENT"));
    EXPECT_TRUE(form.articles->Locate(QStringLiteral("ID"), 4, 0));
}

// --- settings ---------------------------------------------------------------

class SettingsChecks : public ::testing::Test {
protected:
    // The guard lives through each test, because these tests touch process-wide state: the single
    // settings component and the date format.
    ProcessSettingsGuard guard;
};

TEST_F(SettingsChecks, CachedTablesRefuseNegativeCountsAndAcceptZero) {
    TDbSettings settings;
    DbeRecorder rec;
    rec.Start();
    // Both 3 and 0 reach the engine. The recorded calls show that -1 never does, and the stored
    // count stays 0.
    settings.SetNumCachedTables(3);
    settings.SetNumCachedTables(0);
    EXPECT_EQ(settings.NumCachedTables(), 0);
    const auto e = Caught<Exception>([&] { settings.SetNumCachedTables(-1); });
    EXPECT_EQ(e.message(), QStringLiteral("NumCachedTables value must be greater than zero."));
    EXPECT_EQ(settings.NumCachedTables(), 0);
    EXPECT_TRUE(CallsMatch(rec.Calls(), {"DbeCacheOpenTables(3)", "DbeCacheOpenTables(0)"}));
}

TEST_F(SettingsChecks, ACenturyDateFormatBecomesTheProcessFormat) {
    TDbSettings settings;
    DbeRecorder rec;
    rec.Start();
    // The century form CCYY becomes yyyy in the process's short date format, and the slash is
    // taken as the separator.
    settings.SetDateFormat(QStringLiteral("MM/DD/CCYY"));
    EXPECT_TRUE(CallsMatch(rec.Calls(), {R"(DbeSetDateFormat("MM/DD/CCYY"))"}));
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("MM/DD/yyyy"));
    EXPECT_EQ(FormatSettings().DateSeparator, QChar(u'/'));
    EXPECT_EQ(settings.DateFormat(), QStringLiteral("MM/DD/CCYY"));
    // The framework's date texts follow.
    EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 9)), QStringLiteral("03/09/2024"));
}

TEST_F(SettingsChecks, OnlyOneSettingsComponentPerProcess) {
    {
        TDbSettings first;
        // A second component raises while the first stays the process's settings. After the block
        // ends, a new one may be created.
        const auto e = Caught<Exception>([] { TDbSettings second; });
        EXPECT_EQ(e.message(),
                  QStringLiteral("Only one DbSettings component is allowed per application"));
        EXPECT_EQ(TDbSettings::ProcessSettings(), &first);
    }
    EXPECT_NO_THROW(TDbSettings again);
}

TEST_F(SettingsChecks, ASettingsComponentWhoseCreationFailedDoesNotCount) {
    {
        DbeRecorder rec;
        // Construction fails when the decimals cannot be read, and the exception carries the
        // engine's error string and code.
        rec.Fail("DbeGetDecimals", DBE_E_IO, "decimals unreadable");
        const auto e = Caught<DbError>([] { TDbSettings failing; });
        EXPECT_EQ(e.message(), QStringLiteral("decimals unreadable"));
        EXPECT_EQ(e.ErrorCode(), DBE_E_IO);
    }
    // The failed component is not counted, so a later construction is allowed.
    EXPECT_EQ(TDbSettings::InstanceCount(), 0);
    EXPECT_NO_THROW(TDbSettings after);
}

TEST_F(SettingsChecks, ASettingsErrorTakesItsTextFromTheEnginesErrorString) {
    TDbSettings settings;
    const int before = settings.NumDecimals();
    DbeRecorder rec;
    // The hook stops the engine from printing its own error during the test.
    rec.hooks.DbeShowError = [](const char *) { return 0; };  // keeps the test output clean
    rec.Fail("DbeSetDecimals", DBE_E_INVALID_ARGUMENT, "too many decimals");
    auto e = Caught<DbError>([&] { settings.SetNumDecimals(40); });
    EXPECT_EQ(e.message(), QStringLiteral("too many decimals"));
    EXPECT_EQ(e.ErrorCode(), DBE_E_INVALID_ARGUMENT);
    // The refused value is not stored; the count read before the attempt is kept.
    EXPECT_EQ(settings.NumDecimals(), before);
    // When even the text cannot be had, the engine shows its own error.
    rec.Fail("DbeGetErrorString", DBE_E_IO);
    // Recording starts only here, so CallsOf sees only the second attempt. That attempt gets an
    // empty message, and the engine shows its generic error text.
    rec.Start();
    e = Caught<DbError>([&] { settings.SetNumDecimals(40); });
    EXPECT_TRUE(e.message().isEmpty());
    EXPECT_EQ(rec.CallsOf("DbeShowError"),
              std::vector<std::string>{R"(DbeShowError("Dbe Exception Error"))"});
}

TEST_F(SettingsChecks, AServerTypeSetWithoutTypesIsRefusedAndTheOldOneKept) {
    TDbSettings settings;
    const auto e = Caught<DbSettingsError>([&] { settings.SetDbServerTypes(TDbServerTypes{}); });
    EXPECT_EQ(e.message(), QStringLiteral("At least one server type must be selected."));
    // An empty set is refused, and the default pair of remote and internet types is kept.
    EXPECT_EQ(settings.DbServerTypes(),
              (TDbServerTypes{TDbServerType::stDB_REMOTE, TDbServerType::stDB_INTERNET}));
}

}  // namespace
