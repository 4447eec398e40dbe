// A call whose failure the page can do nothing about (a window button, a
// command whose effect arrives as an event, a subscription): its rejection
// ends here, handed to `report` when the caller logs it, and never surfaces
// as an unhandled rejection. The call's value passes through.
export function quietly(promise, report = () => {}) {
  return Promise.resolve(promise).catch(report)
}
