// Stand-in for the render supervisor (see supervisor.h).
#include "gk/supervisor/supervisor.h"

#include "gk/supervisor/gkgl_proxy.h"

Supervisor::~Supervisor() {
  if (m_mainProxy && m_gkgl == m_mainProxy) m_gkgl = m_realDriver;
  delete m_mainProxy;
  m_mainProxy = nullptr;
}

void Supervisor::CreateProxies() {
  if (!m_realDriver) return;
  if (!m_mainProxy) m_mainProxy = new GKGL_Proxy;
  m_mainProxy->SetRealDriver(m_realDriver);
  m_mainProxy->ResetState();
  m_mainProxy->Bind(m_realDriver);
  m_mainProxy->ReadDriverState(m_realDriver, false);
  m_gkgl = m_mainProxy;
}

void Supervisor::OnDeviceRecreated() {
  if (m_mainProxy) m_mainProxy->EnterRecordLock();
}

void Supervisor::SetInputCallbacks(const InputCallbacks& callbacks) {
  m_inputCallbacks = callbacks;
  if (!m_gkgl) return;
  m_gkgl->SetCharCallback(callbacks.character, callbacks.characterUser);
  m_gkgl->SetKeyCallback(callbacks.key, callbacks.keyUser);
  m_gkgl->SetMotionCallback(callbacks.motion, callbacks.motionUser);
  m_gkgl->SetMouseCallback(callbacks.mouse, callbacks.mouseUser);
}
