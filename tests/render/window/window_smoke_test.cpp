// Runs the real game binary in a window (under Xvfb) on a small scene and reads the screenshot.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
    int brightness() const { return r + g + b; }
};

class Screenshot {
public:
    explicit Screenshot(const fs::path& file) {
        SDL_Surface* raw = IMG_Load(file.string().c_str());
        if (raw) {
            s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
            SDL_FreeSurface(raw);
        }
    }
    ~Screenshot() {
        if (s_) SDL_FreeSurface(s_);
    }
    bool ok() const { return s_ != nullptr; }
    int width() const { return s_->w; }
    int height() const { return s_->h; }
    Rgb at(int x, int y) const {
        const auto* p = static_cast<const unsigned char*>(s_->pixels) + y * s_->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }

private:
    SDL_Surface* s_ = nullptr;
};

// Runs the binary; with `errors`, its standard error goes to that file, with `output` its
// standard output.
int run(const std::vector<std::string>& args, const fs::path& errors = {},
        const fs::path& output = {}) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_file(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

class WindowSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kerbside-smoke-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(WindowSmoke, ScreenshotShowsThePanelTheLitBoxTheLineThePictureAndTheText) {
    fs::path png = dir / "smoke.png";
    int status =
        run({KERBSIDE_BINARY, "--screenshot", png.string(), "--frames", "5", "--assets",
             std::string(KERBSIDE_FIXTURES) + "/smoke", "--data-dir", (dir / "data").string()});
    ASSERT_EQ(status, 0);
    Screenshot shot(png);
    ASSERT_TRUE(shot.ok()) << IMG_GetError();
    ASSERT_EQ(shot.width(), 1280);
    ASSERT_EQ(shot.height(), 720);

    // The orange panel fills its rect exactly, and not a pixel past it.
    EXPECT_TRUE(near(shot.at(140, 90), {255, 128, 0}, 1));
    EXPECT_TRUE(near(shot.at(42, 42), {255, 128, 0}, 1));
    EXPECT_FALSE(near(shot.at(37, 90), {255, 128, 0}, 30));

    // The teal panel waits for its button.
    EXPECT_FALSE(near(shot.at(400, 90), {0x00, 0xc0, 0xa0}, 30));

    // The camera with the higher depth draws: its sky (its dark blue background, paled towards
    // the horizon and deepened above), not the other's magenta.
    Rgb sky = shot.at(640, 20);
    EXPECT_TRUE(sky.b > sky.r + 25 && sky.b > sky.g + 10 && sky.g > sky.r)
        << sky.r << "," << sky.g << "," << sky.b;
    EXPECT_LT(sky.brightness(), 3 * 140) << sky.r << "," << sky.g << "," << sky.b;

    // The box: its front and top faces are neither sky nor ground nor white-hot, and the sun
    // lights them differently.
    Rgb front = shot.at(640, 440), top = shot.at(640, 318);
    for (Rgb face : {front, top}) {
        EXPECT_FALSE(near(face, sky, 20));
        EXPECT_GT(face.brightness(), 3 * 90);
        EXPECT_LT(face.brightness(), 3 * 250);
        EXPECT_TRUE(std::abs(face.r - face.g) < 12 &&
                    std::abs(face.g - face.b) < 20); // a grey material
    }
    EXPECT_GT(std::abs(front.brightness() - top.brightness()), 9);

    // The line on the ground in front of the box.
    Rgb line = shot.at(640, 558);
    EXPECT_TRUE(line.r > 200 && line.g > 200 && line.b < 80)
        << line.r << "," << line.g << "," << line.b;

    // The checker picture from a recipe: red top-left cell, blue top-right cell.
    EXPECT_TRUE(near(shot.at(1090, 90), {255, 0, 0}, 8));
    EXPECT_TRUE(near(shot.at(1190, 90), {0, 0, 255}, 8));

    // The label: white strokes on its black panel.
    int bright = 0, dark = 0;
    for (int y = 720 - 140; y < 720 - 40; ++y)
        for (int x = 1280 - 340; x < 1280 - 40; ++x) {
            int b = shot.at(x, y).brightness();
            bright += b > 600;
            dark += b < 30;
        }
    EXPECT_GT(bright, 400);
    EXPECT_GT(dark, 15000);
}

TEST_F(WindowSmoke, HighQualitySoftensTheStepsOfTheBoxsEdgeAndLowLeavesThemHard) {
    // The box's left side leans a little, so its edge against the ground steps every few rows.
    // Pixels of a brightness between the ground's and the face's are blends; a hard edge has
    // none.
    auto blends = [&](const char* quality) {
        fs::path png = dir / (std::string(quality) + ".png");
        int status =
            run({KERBSIDE_BINARY, "--screenshot", png.string(), "--frames", "5", "--quality",
                 quality, "--assets", std::string(KERBSIDE_FIXTURES) + "/smoke", "--data-dir",
                 (dir / "data").string()});
        EXPECT_EQ(status, 0);
        Screenshot shot(png);
        if (!shot.ok()) return -1;
        int ground = shot.at(520, 420).brightness(), face = shot.at(580, 420).brightness();
        EXPECT_GT(face, ground + 150) << quality;
        int n = 0;
        for (int y = 360; y < 490; ++y)
            for (int x = 525; x < 570; ++x) {
                int b = shot.at(x, y).brightness();
                n += b > ground + 40 && b < face - 40;
            }
        return n;
    };
    EXPECT_EQ(blends("low"), 0);
    EXPECT_GE(blends("high"), 6);
}

TEST_F(WindowSmoke, AScriptPlaysInTheWindowBeforeTheScreenshot) {
    fs::path script = dir / "show.txt", png = dir / "shown.png";
    write_file(script, "tap /UI/ShowTeal\nwait 0.5\n");
    int status = run({KERBSIDE_BINARY, "--script", script.string(), "--screenshot", png.string(),
                      "--frames", "3", "--assets", std::string(KERBSIDE_FIXTURES) + "/smoke",
                      "--data-dir", (dir / "data").string()});
    ASSERT_EQ(status, 0);
    Screenshot shot(png);
    ASSERT_TRUE(shot.ok()) << IMG_GetError();
    // The panel the tapped button showed, edge to edge; the rest of the screen as before.
    for (auto [x, y] : {std::pair{400, 90}, {302, 42}, {497, 137}})
        EXPECT_TRUE(near(shot.at(x, y), {0x00, 0xc0, 0xa0}, 1)) << x << "," << y;
    EXPECT_FALSE(near(shot.at(297, 90), {0x00, 0xc0, 0xa0}, 30));
    EXPECT_TRUE(near(shot.at(140, 90), {255, 128, 0}, 1));

    // A line that cannot be played stops the run as headless: status 2, the line named, no PNG.
    write_file(script, "wait 0.1\ntap /UI/NoSuchButton\n");
    fs::path bad = dir / "bad.png", errors = dir / "errors.txt";
    status =
        run({KERBSIDE_BINARY, "--script", script.string(), "--screenshot", bad.string(), "--assets",
             std::string(KERBSIDE_FIXTURES) + "/smoke", "--data-dir", (dir / "data").string()},
            errors);
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(fs::exists(bad));
    std::string message = read_file(errors);
    EXPECT_NE(message.find(script.string() + ":2:"), std::string::npos) << message;
    EXPECT_NE(message.find("/UI/NoSuchButton"), std::string::npos) << message;
}

TEST_F(WindowSmoke, ARecordingReplaysInTheWindowOneStepAFrameAndEndsTheSame) {
    fs::path script = dir / "show.txt", rec = dir / "show.rec", png = dir / "replayed.png";
    write_file(script, "wait 0.2\ntap /UI/ShowTeal\nwait 0.5\n");
    const std::string assets = std::string(KERBSIDE_FIXTURES) + "/smoke";
    ASSERT_EQ(run({KERBSIDE_BINARY, "--headless", "--script", script.string(), "--record",
                   rec.string(), "--assets", assets, "--data-dir", (dir / "rec").string()}),
              0);
    // Status 0: the state it ended in matches the recording.
    fs::path errors = dir / "errors.txt";
    int status = run({KERBSIDE_BINARY, "--replay", rec.string(), "--screenshot", png.string(),
                      "--frames", "2", "--assets", assets, "--data-dir", (dir / "play").string()},
                     errors);
    ASSERT_EQ(status, 0) << read_file(errors);
    Screenshot shot(png);
    ASSERT_TRUE(shot.ok()) << IMG_GetError();
    // The recorded tap showed the panel.
    EXPECT_TRUE(near(shot.at(400, 90), {0x00, 0xc0, 0xa0}, 1));

    // A damaged recording opens no game.
    write_file(rec, read_file(rec).substr(0, 40));
    status = run({KERBSIDE_BINARY, "--replay", rec.string(), "--screenshot", png.string(),
                  "--assets", assets, "--data-dir", (dir / "again").string()},
                 errors);
    EXPECT_EQ(status, 2);
    EXPECT_NE(read_file(errors).find("damaged"), std::string::npos) << read_file(errors);
}

TEST_F(WindowSmoke, WithoutASoundDeviceTheGameSaysSoInOneLineAndPlays) {
    // The system's own choice of sound driver, as a player's machine has it; under Xvfb on a
    // build machine there is no sound card.
    const char* forced = std::getenv("SDL_AUDIODRIVER");
    std::string saved = forced ? forced : "";
    ::unsetenv("SDL_AUDIODRIVER");
    fs::path png = dir / "quiet.png", errors = dir / "errors.txt";
    int status =
        run({KERBSIDE_BINARY, "--screenshot", png.string(), "--frames", "2", "--assets",
             std::string(KERBSIDE_FIXTURES) + "/smoke", "--data-dir", (dir / "data").string()},
            errors);
    if (forced) ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(png));
    // Nothing at all where a device plays; else our one line, and none of the library's.
    std::string message = read_file(errors);
    if (!message.empty()) {
        EXPECT_EQ(message, "kerbside: no sound device: playing silently\n");
    }
}

TEST_F(WindowSmoke, ABrokenSceneStopsWithItsMessage) {
    fs::path assets = dir / "assets";
    fs::create_directories(assets / "scenes");
    {
        std::FILE* f = std::fopen((assets / "scenes" / "scenes.json").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(R"({ "scenes": ["Bad"] })", f);
        std::fclose(f);
        f = std::fopen((assets / "scenes" / "Bad.json").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(R"({ "objects": [ { "name": "X", "mesh": { "shape": "teapot" } } ] })", f);
        std::fclose(f);
    }
    int status = run({KERBSIDE_BINARY, "--screenshot", (dir / "bad.png").string(), "--frames", "2",
                      "--assets", assets.string(), "--data-dir", (dir / "data").string()});
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(fs::exists(dir / "bad.png"));
}

TEST_F(WindowSmoke, TheSunsShadowFollowsABoardThatMovesAndLeavesNoneWhereItWas) {
    // A board high over a pale ground under a nearly overhead sun, moved twice by the script:
    // its shadow is under it at the end and nowhere it stood before, once for a while and once
    // for two frames only; a smaller board that stays beside where it first stood keeps its own.
    fs::path assets = dir / "assets";
    fs::create_directories(assets / "scenes");
    write_file(assets / "scenes" / "scenes.json", R"({ "scenes": ["Shadow"] })");
    write_file(assets / "scenes" / "Shadow.json", R"({
  "materials": { "Board": { "color": "#c04040" }, "Ground": { "color": "#b0b0b0" } },
  "objects": [
    { "name": "Camera", "position": [0, 14, -14], "rotation": [45, 0, 0],
      "camera": { "depth": 1, "background": "#203040" } },
    { "name": "Sun", "rotation": [80, 0, 0], "light": { "intensity": 1.0 } },
    { "name": "Ground", "scale": [60, 1, 60], "mesh": { "shape": "plane", "material": "Ground" } },
    { "name": "Board", "position": [-5, 5, 0], "scale": [3, 0.3, 3],
      "mesh": { "shape": "box", "material": "Board" } },
    { "name": "Stay", "position": [-5, 4, 3.2], "scale": [2, 0.3, 2],
      "mesh": { "shape": "box", "material": "Board" } }
  ]
})");
    fs::path script = dir / "move.txt", png = dir / "moved.png";
    write_file(script, "wait 0.5\nplace /Board 0 5 0\nframes 2\nplace /Board 5 5 0\nframes 2\n");
    int status = run({KERBSIDE_BINARY, "--quality", "high", "--script", script.string(),
                      "--screenshot", png.string(), "--frames", "2", "--assets", assets.string(),
                      "--data-dir", (dir / "data").string()});
    ASSERT_EQ(status, 0);
    Screenshot shot(png);
    ASSERT_TRUE(shot.ok()) << IMG_GetError();
    auto around = [&](int x, int y) {
        int sum = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                sum += shot.at(x + dx, y + dy).brightness();
        return sum / 81;
    };
    const int lit = around(640, 560);
    // The ground under the board's three places, from left to right.
    EXPECT_LT(around(796, 344), lit * 3 / 4) << "no shadow under the board";
    EXPECT_GT(around(640, 344), lit * 9 / 10) << "a shadow left where it stood two frames";
    EXPECT_GT(around(484, 344), lit * 9 / 10) << "a shadow left where it first stood";
    EXPECT_LT(around(500, 282), lit * 3 / 4) << "the board that stays lost its shadow";
}

// The PNG a picture of the scene names: a real one is drawn; a named pipe in its place, or a
// small file whose header claims 30000 x 30000 pixels, is refused and drawn magenta, and the
// game plays on to its screenshot (neither waits on the pipe nor runs out of memory decoding).
TEST_F(WindowSmoke, APictureFileIsDrawnAndAPipeOrAGiantIsRefusedWithoutStoppingTheGame) {
    // A 2 x 2 checker like the recipe's: red top left, blue top right.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ABGR8888);
    const unsigned char px[16] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
    SDL_LockSurface(s);
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<unsigned char*>(s->pixels) + y * s->pitch, px + y * 8, 8);
    SDL_UnlockSurface(s);
    const fs::path made = dir / "checker.png";
    ASSERT_EQ(IMG_SavePNG(s, made.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    const std::string png = read_file(made);
    ASSERT_GT(png.size(), 33u);
    // The same bytes, the header's size and its checksum changed.
    std::string giant = png;
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            giant[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put(16, 30000);
    put(20, 30000);
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(giant[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);

    struct Case {
        const char* what;
        std::string bytes; // "<pipe>": a named pipe
        Rgb left, right;
        const char* said; // what the log says of the picture; empty: nothing
    };
    const Rgb magenta{255, 0, 255};
    const Case cases[] = {
        {"a real picture", png, {255, 0, 0}, {0, 0, 255}, ""},
        // Refused from its header, before the decoder reserves a pixel.
        {"a 30000 x 30000 header", giant, magenta, magenta,
         "30000 x 30000 pixels; a picture may be at most 4096 on a side"},
        {"a named pipe", "<pipe>", magenta, magenta, "a named pipe, not a file"},
    };
    for (const Case& c : cases) {
        const fs::path assets = dir / "assets";
        fs::remove_all(assets);
        fs::copy(std::string(KERBSIDE_FIXTURES) + "/smoke", assets, fs::copy_options::recursive);
        // Without the recipe, the checker is the file.
        write_file(assets / "pictures" / "pictures.json", "{}");
        const fs::path picture = assets / "pictures" / "smoke_checker.png";
        if (c.bytes == "<pipe>")
            ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0);
        else
            std::ofstream(picture, std::ios::binary) << c.bytes;
        const fs::path shot_file = dir / "picture.png";
        fs::remove(shot_file);
        const fs::path log = dir / "log.txt";
        int status =
            run({KERBSIDE_BINARY, "--screenshot", shot_file.string(), "--frames", "2", "--log",
                 "--assets", assets.string(), "--data-dir", (dir / "data").string()},
                {}, log);
        ASSERT_EQ(status, 0) << c.what;
        const std::string said = read_file(log);
        const std::string about = "log picture smoke_checker: cannot read " + picture.string();
        if (*c.said)
            EXPECT_NE(said.find(about + ": " + c.said), std::string::npos)
                << c.what << ": " << said;
        else
            EXPECT_EQ(said.find("picture smoke_checker"), std::string::npos) << said;
        Screenshot shot(shot_file);
        ASSERT_TRUE(shot.ok()) << c.what << ": " << IMG_GetError();
        Rgb left = shot.at(1090, 90), right = shot.at(1190, 90);
        EXPECT_TRUE(near(left, c.left, 8))
            << c.what << ": " << left.r << "," << left.g << "," << left.b;
        EXPECT_TRUE(near(right, c.right, 8))
            << c.what << ": " << right.r << "," << right.g << "," << right.b;
    }
}

// A screenshot the disk does not take (a full disk) fails the run and says so.
TEST_F(WindowSmoke, AScreenshotThatCannotBeWrittenFailsTheRun) {
    const fs::path errors = dir / "errors.txt";
    int status =
        run({KERBSIDE_BINARY, "--screenshot", "/dev/full", "--frames", "2", "--assets",
             std::string(KERBSIDE_FIXTURES) + "/smoke", "--data-dir", (dir / "data").string()},
            errors);
    EXPECT_EQ(status, 1);
    EXPECT_NE(read_file(errors).find("cannot write /dev/full: No space left on device"),
              std::string::npos)
        << read_file(errors);
}

TEST_F(WindowSmoke, AMirrorShowsWhatIsBehindInItsBoxTheRightWayRoundAndOnlyUnderItsCamera) {
    // The main camera looks down +Z at a green box; the mirror under it looks back, in a box at
    // the top right, at a red box behind on the left and a blue one behind on the right. Then a
    // cut-away camera of a higher depth takes over, and the mirror, not under it, goes.
    auto scene = [](bool cut_away) {
        std::string s = R"({
  "materials": { "Red": { "color": "#e02020" }, "Blue": { "color": "#2040e0" },
                 "Green": { "color": "#20c040" }, "Ground": { "color": "#808080" } },
  "objects": [
    { "name": "Sun", "rotation": [50, 30, 0], "light": { "intensity": 1.0 } },
    { "name": "Ground", "scale": [200, 1, 200], "mesh": { "shape": "plane", "material": "Ground" } },
    { "name": "Ahead", "position": [0, 1, 12], "scale": [2, 2, 2], "mesh": { "shape": "box", "material": "Green" } },
    { "name": "BehindLeft", "position": [-3, 1, -12], "scale": [2, 2, 2], "mesh": { "shape": "box", "material": "Red" } },
    { "name": "BehindRight", "position": [3, 1, -12], "scale": [2, 2, 2], "mesh": { "shape": "box", "material": "Blue" } },
    { "name": "Camera", "position": [0, 2, 0], "camera": { "depth": 1, "background": "#203040" },
      "children": [
        { "name": "Mirror", "rotation": [0, 180, 0],
          "camera": { "inset": [0.6, 0.6, 0.3, 0.3], "mirror": true, "background": "#203040" } }
      ] })";
        if (cut_away)
            s += R"(,
    { "name": "CutAway", "position": [0, 30, 0], "rotation": [89, 0, 0],
      "camera": { "depth": 5, "background": "#203040" } })";
        s += "\n  ]\n}";
        return s;
    };
    struct Count {
        int red_left = 0, red_right = 0, blue_left = 0, blue_right = 0, red_outside = 0,
            blue_outside = 0, green_outside = 0;
    };
    auto shoot = [&](bool cut_away) {
        fs::path assets = dir / (cut_away ? "cut" : "mirror");
        fs::create_directories(assets / "scenes");
        write_file(assets / "scenes" / "scenes.json", R"({ "scenes": ["Mirror"] })");
        write_file(assets / "scenes" / "Mirror.json", scene(cut_away));
        fs::path png = assets / "shot.png";
        Count c;
        int status =
            run({KERBSIDE_BINARY, "--quality", "low", "--screenshot", png.string(), "--frames", "3",
                 "--assets", assets.string(), "--data-dir", (dir / "data").string()});
        EXPECT_EQ(status, 0);
        Screenshot shot(png);
        EXPECT_TRUE(shot.ok()) << IMG_GetError();
        if (!shot.ok()) return c;
        // The mirror's box: x from 0.6 to 0.9 of the width, y from 0.1 to 0.4 from the top.
        const int x0 = 768, x1 = 1152, y0 = 72, y1 = 288;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                Rgb p = shot.at(x, y);
                // The boxes behind face away from the sun: dark, but plainly of their colour.
                bool red = p.r > 40 && p.r > 3 * p.g && p.r > 3 * p.b;
                bool blue = p.b > 40 && 2 * p.b > 5 * p.r && 5 * p.b > 9 * p.g;
                bool green = p.g > 90 && p.g > 2 * p.r && p.g > p.b + 40;
                bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                bool left = x < (x0 + x1) / 2;
                if (inside) {
                    c.red_left += red && left;
                    c.red_right += red && !left;
                    c.blue_left += blue && left;
                    c.blue_right += blue && !left;
                } else {
                    c.red_outside += red;
                    c.blue_outside += blue;
                    c.green_outside += green;
                }
            }
        return c;
    };
    Count mirror = shoot(false);
    EXPECT_GT(mirror.green_outside, 200) << "the main view looks ahead";
    EXPECT_GT(mirror.red_left, 100) << "what is behind on the left shows on the mirror's left";
    EXPECT_EQ(mirror.red_right, 0);
    EXPECT_GT(mirror.blue_right, 100);
    EXPECT_EQ(mirror.blue_left, 0);
    EXPECT_EQ(mirror.red_outside + mirror.blue_outside, 0) << "the mirror keeps to its box";
    Count cut = shoot(true);
    EXPECT_EQ(cut.red_left + cut.red_right + cut.blue_left + cut.blue_right, 0)
        << "a cut-away camera draws no mirror of another camera";
}

} // namespace
