// `stackmen play`: the game in an SDL2 window, the mouse as the finger. Without a display it says
// so and plays the level headless with the autopilot, writing a few pictures.
#include "render/sdl_api.h"
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "runtime/autopilot.h"
#include "runtime/commands.h"
#include "engine/text.h"
#include "pictures.h"
#include "runtime/recording.h"
#include "runtime/runtime.h"
#include "sound_device.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "game/core/desk_keys.h"
#include "render/context.h"
#include "render/png.h"
#include "render/renderer.h"
#include "render/scene_frame.h"
#include "services/ads.h"
#include "services/services.h"

namespace app {

namespace {
// Filled by the parser in AddPlayCommand and read-only from there on. The headless path uses only
// game, record and framesDir: it has a fixed picture size and always adds the autopilot, so size,
// fullscreen, autopilot, screenshot and quitAfter matter only when a window opens.
struct PlayOptions {
  GameOptions game;
  std::string size = "540x960";
  bool fullscreen = false;
  bool autopilot = false;
  std::string screenshot;
  // In game seconds; 0 means play until the window is closed.
  double quitAfter = 0.0;
  std::string framesDir = "stackmen-frames";
  std::string record;
};

// --record: everything that drives the game goes to the file; false after a one-line error.
bool StartRecording(const PlayOptions& o, GameRuntime& runtime, int w, int h, InputRecorder& recorder) {
  // No --record counts as success, so callers treat false purely as a reason to stop.
  if (o.record.empty()) return true;
  std::string error;
  if (!recorder.Open(o.record, w, h, &error)) {
    std::cerr << "stackmen play: " << error << "\n";
    return false;
  }
  // Both callers get here after Boot and before the first Frame, so the recording starts with the
  // first simulated frame.
  recorder.Attach(runtime.world().system<engine::InputSystem>());
  return true;
}

// Counterpart of StartRecording, with the same test on o.record, so a run without a recording does
// nothing here. It needs the runtime alive, because it detaches from that world's input system.
void EndRecording(const PlayOptions& o, GameRuntime& runtime, InputRecorder& recorder) {
  if (o.record.empty()) return;
  recorder.Detach(runtime.world().system<engine::InputSystem>());
  // Detached first, so no input can arrive at a recorder whose file is closed. Close also reports
  // whether the file was written in full; only then is the replay hint printed.
  if (!recorder.Close()) std::cerr << "stackmen play: " << engine::EscapeControls(o.record) << ": the recording could not be written whole\n";
  else
    std::cerr << "stackmen play: recorded " << recorder.lines() << " lines to " << engine::EscapeControls(o.record)
              << "; replay with stackmen sim --input " << engine::EscapeControls(o.record) << " --seed " << o.game.seed
              << ", the same --level and --remote, and a save folder in the state this one had\n";
}

constexpr float kStep = 1.0f / 60.0f;  // the same fixed frame as the simulator

// A variable that is set but empty counts as no display. This only rules out the hopeless case:
// RunPlay still falls back to headless play if creating the window fails.
bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

// No window: the current level plays headless with the autopilot, a few pictures on the way.
int PlayHeadless(const PlayOptions& o) {
  GameOptions game = o.game;
  game.screenWidth = 540;
  game.screenHeight = 960;
  std::error_code ec;
  std::filesystem::create_directories(o.framesDir, ec);
  std::string error;
  // A null result is not fatal: the level still plays, shoot returns at once, and the missing
  // pictures are reported at the end.
  auto pictures = Pictures::Create(game.screenWidth, game.screenHeight, ModelDirFor(game.dataDir), &error);
  GameRuntime runtime;
  if (!runtime.Boot(game, &error)) {
    std::cerr << "stackmen play: " << error << "\n";
    return 2;
  }
  InputRecorder recorder;
  if (!StartRecording(o, runtime, game.screenWidth, game.screenHeight, recorder)) return 2;
  runtime.AddInputSource(std::make_shared<Autopilot>());
  // Game seconds in ascending order; next walks through them, and one frame takes at most one
  // picture. The names come from the whole seconds: play_1s.png, play_6s.png and so on.
  const double shots[] = {1.0, 6.0, 15.0, 30.0};
  size_t next = 0;
  int frames = 0;
  // A cap of three game minutes for a level that never gets a result. The float kStep is a hair
  // above 1/60, so the division truncates to 10799 frames rather than 10800.
  const int maxFrames = static_cast<int>(180.0 / kStep);
  auto shoot = [&](const std::string& name) {
    if (!pictures) return;
    const std::string path = (std::filesystem::path(o.framesDir) / name).string();
    pictures->Shoot(runtime.world(), path);
  };
  while (frames < maxFrames) {
    runtime.Frame(kStep);
    ++frames;
    const double t = runtime.world().time().timeAsDouble;
    if (next < std::size(shots) && t >= shots[next]) {
      shoot("play_" + std::to_string(static_cast<int>(shots[next])) + "s.png");
      ++next;
    }
    if (runtime.result() != "none") {
      // Let the result screen come up before the last picture.
      for (int i = 0; i < 90; ++i) runtime.Frame(kStep);
      // The 90 extra frames above are 1.5 game seconds at the fixed step.
      shoot("play_end.png");
      break;
    }
  }
  runtime.world().Quit();  // the game closes: what is not saved yet gets its chance
  EndRecording(o, runtime, recorder);
  std::cout << RunSummary(runtime, static_cast<uint64_t>(frames)) << std::endl;
  if (!pictures) std::cerr << "stackmen play: no offscreen OpenGL either (" << error << "); no pictures written\n";
  return 0;
}

// A shown ad is an overlay the player closes: Close for an interstitial, Finish or Skip for a
// rewarded video (Finish earns the reward).
class WindowAdPresenter final : public services::AdPresenter {
 public:
  // Only stores the request and returns; the game's callback waits in done_ until Click picks a
  // button. A non-empty done_ is also the sole sign that an ad is up, which is what showing()
  // tests.
  void Present(services::AdKind kind, std::function<void(services::TavrinRewardedAdResult)> done) override {
    kind_ = kind;
    done_ = std::move(done);
  }
  bool showing() const { return static_cast<bool>(done_); }
  // Told how each ad was closed, before the game hears of it.
  std::function<void(services::TavrinRewardedAdResult)> onClose;

  struct ButtonSpot {
    render::UiRectF rect;
    const char* label;
    services::TavrinRewardedAdResult result;
  };
  // The one source of the button layout: Draw paints these rectangles and Click tests against
  // them, so the two cannot drift apart. At 540x960 a button is 194.4 by 67.2 with its top at 288;
  // CLOSE is centred at x 172.8, FINISH starts at 54 and SKIP at 291.6, ending at 486.
  std::vector<ButtonSpot> Buttons(int w, int h) const {
    const float bw = static_cast<float>(w) * 0.36f;
    const float bh = static_cast<float>(h) * 0.07f;
    const float y = static_cast<float>(h) * 0.3f;
    if (kind_ == services::AdKind::Interstitial)
      return {{{(static_cast<float>(w) - bw) * 0.5f, y, bw, bh}, "CLOSE", services::TavrinRewardedAdResult::Finished}};
    return {{{static_cast<float>(w) * 0.1f, y, bw, bh}, "FINISH", services::TavrinRewardedAdResult::Finished},
            {{static_cast<float>(w) * 0.9f - bw, y, bw, bh}, "SKIP", services::TavrinRewardedAdResult::Skipped}};
  }
  // Appends to the game's own UI list: the near-opaque backdrop over the whole frame first, then
  // the title, then the buttons.
  void Draw(render::FrameDesc& frame, int w, int h) const {
    const auto fw = static_cast<float>(w);
    const auto fh = static_cast<float>(h);
    frame.ui.push_back(render::UiRect{{0, 0, fw, fh}, {0.05f, 0.05f, 0.12f, 0.92f}, "", 0, render::FillMethod::None, 1, false});
    render::UiText title;
    title.text = kind_ == services::AdKind::Interstitial ? "ADVERTISEMENT" : "REWARDED VIDEO";
    title.rect = {0, fh * 0.55f, fw, fh * 0.1f};
    title.fontSize = fh * 0.05f;
    title.color = {1, 1, 1, 1};
    frame.ui.push_back(title);
    for (const ButtonSpot& b : Buttons(w, h)) {
      render::UiButton button;
      button.rect = b.rect;
      button.label = b.label;
      button.fontSize = b.rect.h * 0.5f;
      if (b.result == services::TavrinRewardedAdResult::Skipped) button.color = {0.85f, 0.35f, 0.3f, 1};
      frame.ui.push_back(button);
    }
  }
  // A click on one of the overlay's buttons closes the ad; the overlay swallows every click.
  // p is in game pixels from the bottom-left; the overlay is laid out from the top-left.
  void Click(engine::Vec2 game, int w, int h) {
    // Flips y into the layout's top-left system. With h 960, a click at game y 652 becomes 308,
    // inside the button row from 288 to 355.2.
    const engine::Vec2 p{game.x, static_cast<float>(h) - game.y};
    for (const ButtonSpot& b : Buttons(w, h)) {
      if (p.x >= b.rect.x && p.x <= b.rect.x + b.rect.w && p.y >= b.rect.y && p.y <= b.rect.y + b.rect.h) {
        // The callback is moved out and done_ cleared before anything is called. That way
        // showing() is already false while the callbacks run, and if done leads to another
        // Present, the new callback is not wiped. The explicit nullptr is needed because a
        // moved-from std::function is not guaranteed to be empty.
        auto done = std::move(done_);
        done_ = nullptr;
        if (onClose) onClose(b.result);
        done(b.result);
        return;
      }
    }
  }

 private:
  services::AdKind kind_ = services::AdKind::Interstitial;
  std::function<void(services::TavrinRewardedAdResult)> done_;
};

// The window's key as the engine's code; None for a key it has no code for.
engine::KeyCode KeyOf(SDL_Keycode k) {
  // SDL's letter keycodes are the lower-case ASCII values, so SDLK_c gives 'A' + 2, which is 'C'.
  // The cast relies on engine::KeyCode using the upper-case ASCII values for letters, and the
  // ASCII digits below.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<engine::KeyCode>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<engine::KeyCode>('0' + (k - SDLK_0));
  // Works by offset from F1, so F1 to F12 must stay consecutive in engine::KeyCode: F5 is F1 + 4.
  if (k >= SDLK_F1 && k <= SDLK_F12)
    return static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_BACKSPACE: return engine::KeyCode::Backspace;
    case SDLK_TAB: return engine::KeyCode::Tab;
    case SDLK_RETURN: return engine::KeyCode::Return;
    case SDLK_ESCAPE: return engine::KeyCode::Escape;
    case SDLK_SPACE: return engine::KeyCode::Space;
    case SDLK_DELETE: return engine::KeyCode::Delete;
    case SDLK_UP: return engine::KeyCode::UpArrow;
    case SDLK_DOWN: return engine::KeyCode::DownArrow;
    case SDLK_LEFT: return engine::KeyCode::LeftArrow;
    case SDLK_RIGHT: return engine::KeyCode::RightArrow;
    default: return engine::KeyCode::None;
  }
}

// The window's own pause button, top right under the money counter, for a player without a keyboard.
// In pixels from the top-left, like the overlays.
render::UiRectF PauseSpot(int w, int h) {
  // 11% of the shorter edge, but at least 48 pixels, which takes over below about 436. At 540x960
  // the side is 59.4 and the button sits at x 465.75, y 100.8, a quarter of its side from the
  // right edge.
  const float side = std::max(48.0f, static_cast<float>(std::min(w, h)) * 0.11f);
  return {static_cast<float>(w) - side - side * 0.25f, static_cast<float>(h) * 0.105f, side, side};
}
// The resume button of the pause overlay, under its "PAUSED".
render::UiRectF ResumeSpot(int w, int h) {
  const float bw = static_cast<float>(w) * 0.5f;
  const float bh = static_cast<float>(h) * 0.08f;
  // The "PAUSED" text fills the height from 0.45 to 0.55, so starting at 0.58 keeps the button
  // clear of it.
  return {(static_cast<float>(w) - bw) * 0.5f, static_cast<float>(h) * 0.58f, bw, bh};
}
// Edges count as inside. Both arguments must use the same origin; the spots above are measured
// from the top-left, so a point from toGame has to be flipped first.
bool Inside(const render::UiRectF& r, engine::Vec2 p) {
  return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

// Each pass of the loop drains the window's events, runs as many fixed steps as real time calls
// for, then builds one picture, adds the overlays and shows it. Returns 2 when the boot or the
// recording fails and 1 when the renderer does.
int PlayWindow(const PlayOptions& o, render::WindowContext& window) {
  int dw = 0;
  int dh = 0;
  window.DrawableSize(&dw, &dh);
  GameOptions game = o.game;
  // The game is sized in drawable pixels, not in the points given by --size; on a high DPI screen
  // these differ.
  game.screenWidth = dw;
  game.screenHeight = dh;
  GameRuntime runtime;
  std::string error;
  if (!runtime.Boot(game, &error)) {
    std::cerr << "stackmen play: " << error << "\n";
    return 2;
  }
  SoundDevice sound;
  if (!sound.Open(runtime.world().system<engine::AudioSystem>(), &error))
    std::cerr << "stackmen play: no audio device (" << error << "); playing silently\n";
  WindowAdPresenter ads;
  runtime.services().SetPresenter(&ads);
  InputRecorder recorder;
  if (!StartRecording(o, runtime, dw, dh, recorder)) return 2;
  // An ad is closed through the overlay and not through a finger or key, so the recorder has to be
  // told separately.
  if (!o.record.empty())
    ads.onClose = [&](services::TavrinRewardedAdResult r) { recorder.Ad(runtime.world().time().unscaledTimeAsDouble, r); };
  // Shared with the runtime: the event loop feeds this source and the game reads it. The autopilot
  // is added beside it, so the mouse keeps working with --autopilot.
  auto finger = std::make_shared<engine::ManualInputSource>();
  runtime.AddInputSource(finger);
  if (o.autopilot) runtime.AddInputSource(std::make_shared<Autopilot>());
  render::RendererSettings rendererSettings;
  rendererSettings.modelDir = ModelDirFor(game.dataDir);
  render::Renderer renderer(std::move(rendererSettings));
  if (!renderer.Init(&error)) {
    std::cerr << "stackmen play: renderer start failed: " << error << "\n";
    return 1;
  }
  // Window points to game pixels from the bottom-left (the drawable may be larger on high DPI).
  auto toGame = [&](int x, int y) {
    // The window size is read anew on each call and dw and dh are captured by reference, so a
    // resize is followed. For a 540x960 window with a 1080x1920 drawable, point (100, 200) becomes
    // (200, 1520). A zero window size falls back to scale 1 instead of dividing by zero.
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window.window(), &ww, &wh);
    const float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
    return engine::Vec2(static_cast<float>(x) * sx, static_cast<float>(dh) - static_cast<float>(y) * sy);
  };
  bool running = true;
  bool paused = false;
  uint64_t frames = 0;
  bool mouseDown = false;
  // Real seconds not yet simulated; what is left after the steps carries over to the next pass.
  double accumulator = 0.0;
  Uint64 last = SDL_GetPerformanceCounter();
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  // Starts true so that nothing is drawn before the first simulated frame.
  bool freshScene = true;
  while (running) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: running = false; break;
        case SDL_MOUSEBUTTONDOWN:
          // Tested before the pause button and the game, so an open ad takes every left click,
          // including those that miss its buttons.
          if (e.button.button == SDL_BUTTON_LEFT && ads.showing()) {
            ads.Click(toGame(e.button.x, e.button.y), dw, dh);
          } else if (e.button.button == SDL_BUTTON_LEFT && [&] {
                       // The pause button (and, while paused, the resume button) never reach the game.
                       const engine::Vec2 g = toGame(e.button.x, e.button.y);
                       // toGame measures from the bottom, the spots from the top, hence the flip
                       // back.
                       const engine::Vec2 p{g.x, static_cast<float>(dh) - g.y};
                       return Inside(PauseSpot(dw, dh), p) || (paused && Inside(ResumeSpot(dw, dh), p));
                     }()) {
            paused = !paused;
          } else if (e.button.button == SDL_BUTTON_LEFT && !paused) {
            finger->Down(toGame(e.button.x, e.button.y));
            // Set only when the press was passed to the game, so a press that went to an ad or the
            // pause button sends no Move or Up later.
            mouseDown = true;
          }
          break;
        case SDL_MOUSEMOTION:
          if (mouseDown && !paused) finger->Move(toGame(e.motion.x, e.motion.y));
          break;
        case SDL_MOUSEBUTTONUP:
          // Not tied to paused: a finger put down before the pause is still lifted if the button
          // is released during it, and does not stay stuck down.
          if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
            finger->Up(toGame(e.button.x, e.button.y));
            mouseDown = false;
          }
          break;
        case SDL_KEYDOWN: {
          // SDL repeats key-down events while a key is held; without this, holding the pause key
          // would flip the pause over and over.
          if (e.key.repeat) break;
          const engine::KeyCode k = KeyOf(e.key.keysym.sym);
          // Handled before the key is forwarded, so the pause key never reaches the game.
          if (k == game::desk_keys::kPause) {
            paused = !paused;
            sound.SetPaused(paused);
            break;
          }
          if (!paused && k != engine::KeyCode::None) finger->PressKey(k);
          break;
        }
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // toGame, the overlays and the drawing all read dw and dh, so they must change
            // together with the engine's screen size.
            window.DrawableSize(&dw, &dh);
            engine::Screen::SetSize(dw, dh);
          }
          break;
        default: break;
      }
    }
    const Uint64 now = SDL_GetPerformanceCounter();
    const double real = static_cast<double>(now - last) / freq;
    // Updated while paused too, so the time spent in a pause is not played back on resuming.
    last = now;
    if (!paused) {
      // After a two-second stall only 0.25 seconds are kept. That runs 14 steps, not 15, because
      // the float kStep is slightly more than 1/60; the remainder waits for the next pass.
      accumulator = std::min(accumulator + real, 0.25);  // a stalled window does not race afterwards
      while (accumulator >= kStep) {
        const uint64_t loads = runtime.sceneLoads();
        runtime.Frame(kStep);
        // The last step of the pass decides. When no step was due, the earlier value stands, so a
        // fresh scene stays hidden until a step runs without another load.
        freshScene = runtime.sceneLoads() != loads;
        ++frames;
        accumulator -= kStep;
      }
    }
    // The start-up scene loads the level during the first frame, and a scene built at a frame's end
    // has not started yet: no picture of either.
    if (!paused && freshScene) {
      // This pass never reaches Swap, so there is no vsync to wait on; the delay keeps the loop
      // from spinning. The --quit-after test is skipped as well, so that exit comes only after a
      // drawn frame.
      SDL_Delay(1);
      continue;
    }
    // Also rebuilt while paused, from the halted world, so the overlay and a resized window are
    // still drawn.
    render::FrameDesc frame = render::BuildFrameDesc(runtime.world(), dw, dh);
    if (ads.showing()) ads.Draw(frame, dw, dh);
    if (paused) {
      frame.ui.push_back(render::UiRect{{0, 0, static_cast<float>(dw), static_cast<float>(dh)}, {0, 0, 0, 0.45f}, "", 0, render::FillMethod::None, 1, false});
      render::UiText t;
      t.text = "PAUSED";
      t.rect = {0, static_cast<float>(dh) * 0.45f, static_cast<float>(dw), static_cast<float>(dh) * 0.1f};
      t.fontSize = static_cast<float>(dh) * 0.06f;
      t.color = {1, 1, 1, 1};
      frame.ui.push_back(t);
      render::UiButton resume;
      resume.rect = ResumeSpot(dw, dh);
      resume.label = "RESUME";
      resume.fontSize = resume.rect.h * 0.45f;
      frame.ui.push_back(resume);
    }
    // Hidden under an ad, matching the click handling, where the ad comes first.
    if (!ads.showing()) {
      render::UiButton pause;
      pause.rect = PauseSpot(dw, dh);
      pause.label = paused ? ">" : "II";
      pause.fontSize = pause.rect.h * 0.5f;
      pause.color = {0.15f, 0.17f, 0.22f, 0.85f};
      pause.labelColor = {1, 1, 1, 1};
      frame.ui.push_back(pause);
    }
    window.Bind();
    renderer.Draw(frame, dw, dh);
    // Measured in the world's time, so time spent paused does not count.
    const bool quitNow = o.quitAfter > 0.0 && runtime.world().time().timeAsDouble >= o.quitAfter;
    if (quitNow && !o.screenshot.empty()) {
      // Read the finished frame back before it is shown.
      std::vector<std::uint8_t> pixels(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4u);
      // Rows are packed without padding, to match the buffer of exactly dw * dh * 4 bytes.
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      if (!render::WritePng(o.screenshot, dw, dh, pixels)) std::cerr << "stackmen play: " << engine::EscapeControls(o.screenshot) << ": cannot write\n";
    }
    window.Swap();
    if (quitNow) running = false;
    // Without vsync Swap does not wait for the display, so a short sleep keeps the loop from
    // taking a whole core.
    if (!window.vsyncOn()) SDL_Delay(1);
  }
  // The services hold a plain pointer to ads, which is destroyed before runtime because it was
  // declared later. Clearing it first keeps the quit and the teardown from reaching the presenter.
  runtime.services().SetPresenter(nullptr);
  runtime.world().Quit();  // the window closed: what is not saved yet gets its chance
  EndRecording(o, runtime, recorder);
  std::cout << RunSummary(runtime, frames) << std::endl;
  return 0;
}

// Picks the way to play. A bad --size ends with 2 even when there is no display to use it; a
// missing display or a failed window is no error but leads to PlayHeadless.
int RunPlay(const PlayOptions& o) {
  int w = 0;
  int h = 0;
  if (!ParseSize(o.size, w, h)) {
    std::cerr << "stackmen play: --size must be WxH, not \"" << engine::EscapeControls(o.size) << "\"\n";
    return 2;
  }
  if (!HaveDisplay()) {
    std::cerr << "stackmen play: no display found; playing the current level headless with the autopilot, pictures in "
              << std::filesystem::absolute(o.framesDir).string() << "\n";
    return PlayHeadless(o);
  }
  render::WindowDesc desc;
  desc.width = w;
  desc.height = h;
  std::string error;
  auto window = render::WindowContext::Create(desc, &error);
  if (!window) {
    std::cerr << "stackmen play: no window (" << error << "); playing the current level headless with the autopilot, pictures in "
              << std::filesystem::absolute(o.framesDir).string() << "\n";
    return PlayHeadless(o);
  }
  // Done before PlayWindow reads the drawable size for the boot; a size change that arrives later
  // is handled by its event loop.
  if (o.fullscreen) SDL_SetWindowFullscreen(window->window(), SDL_WINDOW_FULLSCREEN_DESKTOP);
  return PlayWindow(o, *window);
}
}  // namespace

void AddPlayCommand(CLI::App& app, int& exitCode) {
  // The parser writes into these options after this function has returned, so the callback's copy
  // of the shared pointer keeps them alive. exitCode is captured by reference and must outlive the
  // parse.
  auto opts = std::make_shared<PlayOptions>();
  CLI::App* cmd = app.add_subcommand("play", "Play in a window with sound (the mouse is the finger; N, S, Space, A, G; Escape or the on-screen button pauses)");
  AddGameOptions(*cmd, opts->game);
  cmd->add_option("--size", opts->size, "Window size in points, WxH (default 540x960)");
  cmd->add_flag("--fullscreen", opts->fullscreen, "Fill the screen");
  cmd->add_flag("--autopilot", opts->autopilot, "Let the built-in player play");
  cmd->add_option("--screenshot", opts->screenshot, "Write the window's picture to this PNG when --quit-after ends");
  cmd->add_option("--quit-after", opts->quitAfter, "Close after this many game seconds");
  cmd->add_option("--record", opts->record, "Write every touch, key and ad close that drives the game to this input script");
  cmd->add_option("--frames-dir", opts->framesDir, "Where headless play writes its pictures (default ./stackmen-frames)");
  cmd->callback([opts, &exitCode] { exitCode = RunPlay(*opts); });
}

}  // namespace app
