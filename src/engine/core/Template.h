#pragma once
// Template: a function that builds a subtree. Instantiate appends a new node
// (named after the template) as the parent's last child, lets the function
// build below it, and then runs the creation step of every component of
// the subtree. Dialogs, cards and rows are templates.

#include <functional>
#include <string>

namespace engine {

class Node;

class Template {
  public:
    Template() = default;
    Template(std::string name, std::function<void(Node& root)> build)
        : m_name(std::move(name)), m_build(std::move(build)) {}

    bool IsSet() const { return static_cast<bool>(m_build); }
    const std::string& Name() const { return m_name; }
    // Returns the new subtree's root, the parent's last child.
    Node& Instantiate(Node& parent) const;

  private:
    std::string m_name;
    std::function<void(Node&)> m_build;
};

} // namespace engine
