// The events a list or card skin passes on from its logic, as it got them,
// so that the row or card using the skin hears the button's own events.
export const SKIN_EVENTS = ['status', 'width']

export function relayTo(emit) {
  return Object.fromEntries(SKIN_EVENTS.map((name) => [name, (value) => emit(name, value)]))
}
