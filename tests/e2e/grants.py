"""The shell's own page-side operations as the bridge sends them, for the
checks that a window without the grant ("start", "setting") is refused
each one with the shell's exact text."""

OPERATIONS = {
    "listen": {"kind": "listen", "event": "main_show"},
    "unlisten": {"kind": "unlisten", "event": "main_show", "id": 1},
    "emit": {"kind": "emit", "event": "probe", "payload": "null"},
    "start_dragging": {"kind": "start_dragging"},
    "open": {"kind": "open", "url": "https://example.com/refused"},
}

# The raw answers: "0" and the error text for a refusal, "1" and JSON otherwise.
# The shell sends them as the message's error text, which WebKit hands to the
# page as a rejection's message.
REFUSED = {name: f"0Command {name} not allowed by ACL" for name in OPERATIONS}

_SEND = """
    const done = arguments[arguments.length - 1];
    const handler = window.webkit.messageHandlers.vemora;
    Promise.all(Object.entries(arguments[0]).map(([name, message]) =>
        handler.postMessage(JSON.stringify(message))
          .then((text) => [name, 'resolved ' + text], (error) => [name, error.message])))
      .then((answers) => done(Object.fromEntries(answers)));
"""


def answers(session):
    """Sends every operation from the session's current page; name -> raw answer."""
    return session.execute_async(_SEND, OPERATIONS)
