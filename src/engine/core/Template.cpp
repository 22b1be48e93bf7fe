/*
 * Builds the subtree inside a BeginBuild and EndBuild pair on the runtime, so m_build runs while
 * that build is still open.
 */
#include "engine/core/Template.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include <cassert>

namespace engine {

Node& Template::Instantiate(Node& parent) const {
    assert(m_build && "Instantiate of an empty Template: set the template in the screen setup");
    Runtime& rt = Runtime::Get();
    rt.BeginBuild();
    Node& root = parent.AddChild(m_name);
    m_build(root);
    rt.EndBuild();
    return root;
}

} // namespace engine
