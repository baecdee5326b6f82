# Reads a stored message as a standard mail reader would and prints what it shows, one field a line:
# headers, then each attachment's file name and its decoded content (escaped onto one line).
import email
import email.policy
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
for header in ("From", "To", "Cc", "Subject"):
    value = message[header]
    print(f"{header}: {'' if value is None else str(value)}")
for part in message.iter_attachments():
    content = part.get_content()
    if isinstance(content, bytes):
        content = content.decode("utf-8", "replace")
    print("Attachment: " + (part.get_filename() or ""))
    print("Content: " + content.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r"))
