#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace zorvan {

// The text editing controllers of a form or dialog, made through the state
// and released with it: the last made first, then the dispose below.
// `Controller` is the text editing controller, made from its initial text.
template <typename Base, typename Controller>
class ControllerDisposerMixin : public Base
{
public:
    using Base::Base;

    // A new controller, empty or holding `initialText`, owned by the state.
    Controller *createTextEditingController(const QString &initialText = {})
    {
        m_controllers.push_back(std::make_unique<Controller>(initialText));
        return m_controllers.back().get();
    }
    std::size_t managedControllerCount() const { return m_controllers.size(); }

protected:
    void dispose() override
    {
        while (!m_controllers.empty())
            m_controllers.pop_back();
        Base::dispose();
    }

private:
    std::vector<std::unique_ptr<Controller>> m_controllers;
};

} // namespace zorvan
