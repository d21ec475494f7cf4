#include "platform/recording_prompts.h"
#include "support/demo_fixture.h"
#include "sync/token_check.h"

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

// A token stored in the clear by an earlier version is protected once the service accepts it.
TEST_F(TokenCheckTest, APlainStoredTokenIsProtectedOnceAccepted) {
    ASSERT_TRUE(execStatement(mainDb(), std::string("UPDATE user SET token='") + token + "'"));
    EXPECT_EQ(checkToken(false, ui), TokenValid);
    EXPECT_EQ(count(std::string("SELECT count(*) FROM user WHERE token='") + token + "'"), 0);
    Statement raw(mainDb(), "SELECT token FROM user");
    ASSERT_EQ(raw.step(), SQLITE_ROW);
    EXPECT_TRUE(protection->isProtected(raw.columnText(0)));
    EXPECT_EQ(readToken(), token);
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
