#include "core/settings.h"
#include "platform/recording_prompts.h"
#include "support/demo_fixture.h"
#include "support/scripted_server.h"
#include "sync/service_api.h"
#include "sync/token_check.h"

#include <atomic>
#include <fstream>
#include <functional>

class TokenCheckTest : public DemoServiceTest {
  protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        setPrompts(&prompts);
        ui.appendLogText = [this](std::string_view text) { log += text; };
        ui.askForToken = [this] {
            ++dialogs;
            if (answers.empty())
                throw std::runtime_error("the dialog would have ended the program");
            std::string next = answers.front();
            answers.erase(answers.begin());
            return next;
        };
    }
    void TearDown() override {
        setPrompts(nullptr);
        DemoServiceTest::TearDown();
    }
    std::string dbPath() const { return sqlite3_db_filename(mainDb(), "main"); }
    static bool fileHolds(const std::string& path, const std::string& text) {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        return bytes.find(text) != std::string::npos;
    }

    RecordingPrompts prompts;
    TokenCheckUi ui;
    std::string log;
    int dialogs = 0;
    std::vector<std::string> answers;
};

TEST_F(TokenCheckTest, AValidTokenStoresTheDynamicId) {
    EXPECT_EQ(checkToken(false, ui), TokenValid);
    EXPECT_EQ(readIddinamico(), 517);
    EXPECT_EQ(log, "Check Token...\r\nToken Válido.\r\n");
}

TEST_F(TokenCheckTest, ShortOrDemoTokensAreRejectedWithoutARequest) {
    for (const std::string& stored :
         {std::string(), std::string("abcd"), defaultSettings().demoToken}) {
        writeToken(stored);
        EXPECT_EQ(checkToken(false, ui), TokenInvalid);
    }
    EXPECT_EQ(requestsWith("checktoken"), 0u);
    writeToken(defaultSettings().demoToken);
    EXPECT_EQ(checkToken(true, ui), TokenInvalid); // entered in the dialog: asked
    EXPECT_EQ(requestsWith("checktoken"), 1u);
}

TEST_F(TokenCheckTest, TheDialogComesBackUntilTheServiceAcceptsAToken) {
    writeToken("");
    answers = {"abcd", "token-equivocado", token};
    promptForToken(ui);
    EXPECT_EQ(dialogs, 3);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].text, "El token ingresado no es válido.\nPuede obtenerlo en Quiltra "
                                     "/ Login / Configurar / Token");
    EXPECT_EQ(readToken(), token);
    EXPECT_EQ(requestsWith("checktoken"), 2u); // the 4-character one was never sent
}

TEST_F(TokenCheckTest, NoConnectionLetsStartUpGoOnWithTheStoredToken) {
    stopService();
    promptForToken(ui);
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "No hubo conexión con Quiltra");
    EXPECT_NE(log.find("No se pudo comprobar el token, error de conexión.\n"), std::string::npos);
}

// A busy or failing service says nothing of the token: the stored one stays and the program
// goes on with it, as without a connection; only an answer of the service rejects it.
TEST_F(TokenCheckTest, ABusyOrFailingServiceIsNoVerdictOnTheToken) {
    for (const char* mode : {"busy", "html500", "lost"}) {
        SCOPED_TRACE(mode);
        prompts.shown.clear();
        dialogs = 0;
        fault("checktoken", mode);
        promptForToken(ui);
        EXPECT_EQ(dialogs, 0);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, "No hubo conexión con Quiltra");
        EXPECT_EQ(readToken(), token);
        server->setFault("checktoken", std::nullopt);
    }
    EXPECT_EQ(checkToken(false, ui), TokenValid);
}

// Only a busy or failing service is no verdict: a refusal of the account, whatever its status,
// is the service's answer, and the dialog asks for another token.
TEST_F(TokenCheckTest, OnlyABusyOrFailingStatusIsNoVerdict) {
    struct Case {
        int status;
        const char* body;
        int expected;
    };
    const Case cases[] = {
        {200, "517", TokenValid},
        {401, "0", TokenInvalid},
        {403, "<html>403</html>", TokenInvalid},
        {404, "<html>404</html>", TokenInvalid},
        {429, "", TokenUnreachable},
        {500, "<html>500</html>", TokenUnreachable},
        {502, "<html>502</html>", TokenUnreachable},
        {503, "517", TokenUnreachable},
    };
    std::atomic<const Case*> current = &cases[0];
    ScriptedServer scripted([&](const httplib::Request&, httplib::Response& res) {
        const Case* c = current;
        res.status = c->status;
        res.set_content(c->body, "text/plain");
    });
    Settings s = settings();
    s.serviceBaseUrl = scripted.baseUrl();
    setSettings(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        current = &c;
        EXPECT_EQ(checkToken(false, ui), c.expected);
    }
    dropThreadConnection(); // the server's stop need not wait for the kept connection
    scripted.stop();
}

// A token stored in the clear by an earlier version is protected once the service accepts it.
TEST_F(TokenCheckTest, APlainStoredTokenIsProtectedOnceAccepted) {
    ASSERT_TRUE(execStatement(mainDb(), std::string("UPDATE user SET token='") + token + "'"));
    EXPECT_EQ(checkToken(false, ui), TokenValid);
    EXPECT_EQ(count(std::string("SELECT count(*) FROM user WHERE token='") + token + "'"), 0);
    Statement raw(mainDb(), "SELECT token FROM user");
    ASSERT_EQ(raw.step(), SQLITE_ROW);
    EXPECT_TRUE(protection->isProtected(raw.columnText(0)));
    EXPECT_EQ(readToken(), token);
    // Its clear bytes are gone from every file of the database, the write-ahead log included
    // (the only other file there is: the database keeps no rollback journal).
    Statement mode(mainDb(), "PRAGMA journal_mode");
    ASSERT_EQ(mode.step(), SQLITE_ROW);
    EXPECT_EQ(mode.columnText(0), "wal");
    for (const char* suffix : {"", "-wal"})
        EXPECT_FALSE(fileHolds(dbPath() + suffix, token)) << suffix;
}

// Another connection is reading (the window's loader at a million items) while the clear
// token is replaced: its bytes cannot leave the database file yet. That is told, and they go
// at the next reading of the token once the database is free.
TEST_F(TokenCheckTest, AClearTokenThatAReaderKeepsOnDiskIsScrubbedOnceItIsFree) {
    ASSERT_TRUE(execStatement(mainDb(), std::string("UPDATE user SET token='") + token + "'"));
    sqlite3_exec(mainDb(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM user;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(mainDb(), 50);

    EXPECT_EQ(checkToken(false, ui), TokenValid);
    EXPECT_TRUE(fileHolds(dbPath(), token));
    EXPECT_TRUE(logged("El token anterior todavía puede leerse en el disco: se borrará en cuanto "
                       "la base de datos esté libre.\r\n"));

    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(readToken(), token);
    EXPECT_FALSE(fileHolds(dbPath(), token));
    EXPECT_FALSE(fileHolds(dbPath() + "-wal", token));
    sqlite3_busy_timeout(mainDb(), 15000);
}

// With the key's path unusable the person is told why, goes on with the token for this run,
// and is asked again at the next start; the token never lands on disk in the clear.
TEST_F(TokenCheckTest, AnUnwritableKeyPathIsToldAndTheTokenServesThisRun) {
    const auto folderAtKey = dir->path() / "clave-carpeta";
    std::filesystem::create_directories(folderAtKey);
    for (const auto& keyPath : {folderAtKey, dir->path() / "archivo" / "key"}) {
        SCOPED_TRACE(keyPath.string());
        std::ofstream(dir->path() / "archivo") << "no soy una carpeta";
        SodiumSecretProtection unusable(keyPath.string());
        setSecretProtection(&unusable);
        forgetTokenKeptForThisRun();
        ASSERT_TRUE(execStatement(mainDb(), std::string("UPDATE user SET token='") + token + "'"));
        prompts.shown.clear();
        dialogs = 0;
        answers = {token};

        promptForToken(ui); // the plain one of an earlier version is accepted first
        EXPECT_EQ(dialogs, 0);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_NE(prompts.shown[0].text.find("no se pudo guardar protegido"), std::string::npos);
        EXPECT_NE(prompts.shown[0].text.find(keyPath.string()), std::string::npos)
            << prompts.shown[0].text;
        EXPECT_EQ(readToken(), token);
        for (const char* suffix : {"", "-wal"})
            EXPECT_FALSE(fileHolds(dbPath() + suffix, token)) << suffix;

        // The next start: nothing stored, so the dialog comes once, and no false "not valid".
        forgetTokenKeptForThisRun();
        prompts.shown.clear();
        promptForToken(ui);
        EXPECT_EQ(dialogs, 1);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text.find("no es válido"), std::string::npos);
        EXPECT_EQ(readToken(), token);
        EXPECT_EQ(requestsWith("accion=getnotif"), 0u);
        EXPECT_NE(authQuery().find(token), std::string::npos); // what requests carry
    }
    setSecretProtection(protection.get());
}

// Every kind of damage to the key is told the same way: on standard error and in the log.
TEST_F(TokenCheckTest, EveryDamagedKeyIsToldOnStandardErrorAndInTheLog) {
    ASSERT_EQ(checkToken(false, ui), TokenValid);
    const auto keyFile = dir->path() / "key";
    struct Damage {
        const char* name;
        std::function<void()> apply;
        const char* said;
    };
    const Damage damages[] = {
        {"cut short", [&] { std::filesystem::resize_file(keyFile, 10); }, "está dañada"},
        {"other content", [&] { std::ofstream(keyFile) << std::string(32, 'x'); },
         "no es la que lo protegió"},
        {"missing", [&] { std::filesystem::remove(keyFile); }, "no está la clave"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        ASSERT_EQ(writeToken(token), TokenWrite::Stored);
        damage.apply();
        uiQueue.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(readToken(), "");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(damage.said), std::string::npos) << said;
        const auto texts = loggedTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts.back().find(damage.said), std::string::npos) << texts.back();
        EXPECT_EQ(said.find(token), std::string::npos);
    }
}

// A damaged key file costs the user one more entry of the token, not the program.
TEST_F(TokenCheckTest, ADamagedKeyFileAsksForTheTokenOnceAndThenNeverAgain) {
    const auto keyFile = dir->path() / "key";
    std::filesystem::resize_file(keyFile, 10);
    answers = {token};
    testing::internal::CaptureStderr();
    promptForToken(ui);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(prompts.shown.empty()); // no "El token ingresado no es válido"
    EXPECT_NE(said.find("está dañada"), std::string::npos) << said;
    EXPECT_EQ(said.find(token), std::string::npos);
    EXPECT_EQ(readToken(), token);

    // A new key, whole, readable by its user only, and no temporary file left beside it.
    EXPECT_EQ(std::filesystem::file_size(keyFile), 32u);
    EXPECT_EQ(std::filesystem::status(keyFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const auto& entry : std::filesystem::directory_iterator(dir->path()))
        EXPECT_EQ(entry.path().filename().string().find("key."), std::string::npos) << entry.path();

    // Started again: the key opens the stored token, no dialog.
    SodiumSecretProtection restarted(keyFile.string());
    setSecretProtection(&restarted);
    promptForToken(ui);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(readToken(), token);
    setSecretProtection(protection.get());
}
