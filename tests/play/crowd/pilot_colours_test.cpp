// The pilot weighs doors by the crowd's colours every frame one is in reach; it keeps each figure's
// colour component between frames. Whatever changes, it must read what a fresh search reads.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/autopilot.h"
#include "engine/world.h"
#include "game/crowd/crowd_colors.h"
#include "game/crowd/crowd_elements.h"

namespace {

using game::CrowdManager;
using game::CrowdStackBehaviour;

// Figures 0 to 2 get the colours with the values 0 to 2. Figure 3 stays without a colour
// component, so the reading of a bare figure is compared too, and one case can give it a colour
// later.
struct Crowd {
  engine::World world;
  std::vector<engine::GameObject*> figures;
  Crowd() {
    for (int i = 0; i < 4; ++i) {
      engine::GameObject* g = world.CreateObject("Figure");
      if (i != 3) g->AddComponent<CrowdStackBehaviour>()->Color = static_cast<CrowdManager::colors>(i);
      figures.push_back(g);
    }
    world.Frame(0.02f);
  }
  // The watch's reading of every figure against the component search's.
  void ExpectSame(const app::KineticWatch& watch, const char* what) const {
    // The watch is asked by position in the list as well as by figure, so swapping two figures
    // puts a different one at a position it has already read. The value in fresh counts only when
    // the search found a component.
    for (size_t k = 0; k < figures.size(); ++k) {
      CrowdManager::colors fresh{};
      const bool has = CrowdManager::ColorOf(*figures[k], fresh);
      const CrowdStackBehaviour* kept = watch.ColourOf(k, *figures[k]);
      ASSERT_EQ(kept != nullptr, has) << what << ", figure " << k;
      if (has) {
        EXPECT_EQ(kept->Color, fresh) << what << ", figure " << k;
      }
    }
  }
};

TEST(PilotColours, ReadAsAFreshSearchAfterEveryChange) {
  struct Case {
    const char* what;
    std::function<void(Crowd&)> change;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Crowd&) {}},
      {"repainted", [](Crowd& c) { c.figures[0]->GetComponent<CrowdStackBehaviour>()->Color = CrowdManager::colors::pink; }},
      {"colour given", [](Crowd& c) { c.figures[3]->AddComponent<CrowdStackBehaviour>()->Color = CrowdManager::colors::green; }},
      {"colour taken", [](Crowd& c) { c.world.Destroy(c.figures[1]->GetComponent<CrowdStackBehaviour>()); }},
      {"second colour under the first taken",
       [](Crowd& c) {
         // Yellow is added before the first component is destroyed, so the figure still has a
         // colour to find once the first one is gone.
         c.figures[2]->AddComponent<CrowdStackBehaviour>()->Color = CrowdManager::colors::yellow;
         c.world.Destroy(c.figures[2]->GetComponent<CrowdStackBehaviour>());
       }},
      {"list reordered", [](Crowd& c) { std::swap(c.figures[0], c.figures[3]); }},
      {"figure gone and another made",
       [](Crowd& c) {
         // The slot holds a pointer to a destroyed figure until the newcomer replaces it, so
         // nothing may read the list in between.
         c.world.Destroy(c.figures[2]);
         c.world.Frame(0.02f);
         c.figures[2] = c.world.CreateObject("Newcomer");
         c.figures[2]->AddComponent<CrowdStackBehaviour>()->Color = CrowdManager::colors::blue;
       }},
  };
  for (const Case& c : cases) {
    // Each case gets its own crowd and watch. The reading before the change gives the watch
    // something to keep; without it the change would meet a watch with no earlier reading that
    // could go stale.
    Crowd crowd;
    app::KineticWatch watch;
    crowd.ExpectSame(watch, "before");
    c.change(crowd);
    // Read once in the same frame as the change and again after a frame, since a kept component
    // must be right at both moments.
    crowd.ExpectSame(watch, c.what);
    crowd.world.Frame(0.02f);
    crowd.ExpectSame(watch, c.what);
  }
}

}  // namespace
